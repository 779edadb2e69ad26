/*
 * Finds the program's directory on Linux by resolving the /proc/self/exe link.
 */
#include "platform/executable_dir.h"

#include <system_error>

namespace quelora::platform {

std::filesystem::path executable_dir() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // If this fails too, the result is an empty path, not an exception.
  if (error) return std::filesystem::current_path(error);
  return exe.parent_path();
}

}  // namespace quelora::platform
