// Standard base64 (RFC 4648, with padding), for binary blobs kept inside JSON strings.
#pragma once

#include <optional>
#include <string>

namespace quelora {

std::string base64_encode(const std::string& bytes);
// nullopt when the text is not well-formed base64.
std::optional<std::string> base64_decode(const std::string& text);

}  // namespace quelora
