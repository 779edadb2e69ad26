// The daemon's command line, which only the panel writes: nothing but a restart's number,
// so that no outside text ever reaches it.
#pragma once

#include <string>
#include <vector>

namespace quelora {

// The largest restart number the daemon takes; the panel restarts far fewer times a day.
inline constexpr int kMaxRestartNumber = 99;

// "--restart N": the daemon is the panel's N-th restart after an unexpected end within a day.
std::string restart_arguments(int number);

// The restart number in the arguments after the program's path; 0 for any other command line.
int restart_number(const std::vector<std::string>& arguments);

}  // namespace quelora
