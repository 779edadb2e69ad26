/*
 * Writes the restart argument and reads it back, taking anything but the exact two-part form as 0.
 */
#include "common/daemon_arguments.h"

#include <charconv>

namespace quelora {
namespace {

constexpr const char* kRestartFlag = "--restart";

}  // namespace

std::string restart_arguments(int number) { return std::string(kRestartFlag) + " " + std::to_string(number); }

int restart_number(const std::vector<std::string>& arguments) {
  if (arguments.size() != 2 || arguments[0] != kRestartFlag) return 0;
  const std::string& text = arguments[1];
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Parsing stops at the first character that is no digit, so "5x" fails the end test, while "0"
  // and "100" fail the range.
  if (error != std::errc() || end != text.data() + text.size() || number < 1 || number > kMaxRestartNumber) return 0;
  return number;
}

}  // namespace quelora
