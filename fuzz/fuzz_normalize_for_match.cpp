// normalize_for_match on arbitrary bytes: never crashes, always gives UTF-8 without white
// space or the dropped punctuation, and a second pass changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/unicode_text.h"
#include "daemon/reading/name_match.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string once = quelora::normalize_for_match(input);
  if (quelora::encode_utf8(quelora::decode_utf8(once)) != once) std::abort();
  for (char32_t c : quelora::decode_utf8(once)) {
    if (quelora::is_white_space(c) ||
        std::u32string_view(U"^_~-.,'\"`*#@!:;|/\\01iI").find(c) != std::u32string_view::npos)
      std::abort();
  }
  if (quelora::normalize_for_match(once) != once) std::abort();
  return 0;
}
