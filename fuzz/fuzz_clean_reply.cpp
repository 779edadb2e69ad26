// clean_ai_reply on arbitrary bytes: never fails, and what it returns is trimmed, free of the
// markdown marks it strips, valid UTF-8 on one line without control or bidi characters, and
// no longer than a reply may be.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/unicode_text.h"
#include "daemon/reply/clean_reply.h"

namespace {

bool is_forbidden(char32_t c) {
  const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
  const bool bidi =
      c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
  return control || bidi || c == 0xFFFD;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const std::string cleaned = quelora::clean_ai_reply(raw);
  if (cleaned.find_first_of("*_#`") != std::string::npos) std::abort();
  if (quelora::trim_white_space(cleaned) != cleaned) std::abort();
  const std::u32string points = quelora::decode_utf8(cleaned);
  // Undecodable bytes would have come back as U+FFFD, which the cleaning removes.
  for (const char32_t c : points) {
    if (is_forbidden(c)) std::abort();
  }
  if (quelora::encode_utf8(points) != cleaned) std::abort();
  if (points.size() > quelora::kMaxReplyCodePoints) std::abort();
  return 0;
}
