// Where the running program lives: the programs keep their shared files beside it.
#pragma once

#include <filesystem>

namespace quelora::platform {

// Directory of the running executable; the current directory when it cannot be found.
std::filesystem::path executable_dir();

}  // namespace quelora::platform
