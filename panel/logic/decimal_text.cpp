/*
 * Converts doubles to text and back with to_chars and from_chars, which ignore the locale, so the
 * decimal point is a dot in both directions.
 */
#include "panel/logic/decimal_text.h"

#include <array>
#include <charconv>
#include <cmath>

#include "common/unicode_text.h"

namespace quelora::panel {

std::string format_decimal(double value) {
  std::array<char, 64> buf{};
  const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  std::string text(buf.data(), result.ptr);
  // Only a bare integer such as "2" gains ".0"; "1e+22", "inf" and "nan" hold one of these
  // characters and stay as they are.
  if (text.find_first_of(".eninf") == std::string::npos) text += ".0";
  return text;
}

std::optional<double> parse_decimal(std::string_view text) {
  std::string number(trim_white_space(text));
  if (!number.empty() && number.front() == '+') number.erase(0, 1);
  if (number.empty()) return std::nullopt;
  double value = 0.0;
  const auto* end = number.data() + number.size();
  const auto result = std::from_chars(number.data(), end, value);
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace quelora::panel
