// The running program's own command line, split as the C runtime splits it.
#pragma once

#include <string>
#include <vector>

namespace quelora::platform::win32 {

// The arguments after the program's path, in UTF-8; empty when the line cannot be split.
std::vector<std::string> command_line_arguments();

}  // namespace quelora::platform::win32
