// Numbers as the panel shows and reads them in its text fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quelora::panel {

// Shortest decimal form that reads back the same number, with at least one decimal
// (1.5 -> "1.5", 2 -> "2.0").
std::string format_decimal(double value);

// A finite decimal number with optional blanks around it and an optional sign.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace quelora::panel
