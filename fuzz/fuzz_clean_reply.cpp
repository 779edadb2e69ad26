// clean_ai_reply on arbitrary bytes: never fails, and what it returns is trimmed and free
// of the markdown marks it strips.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/unicode_text.h"
#include "daemon/reply/clean_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  const std::string cleaned = quelora::clean_ai_reply(raw);
  if (cleaned.find_first_of("*_#`") != std::string::npos) std::abort();
  if (quelora::trim_white_space(cleaned) != cleaned) std::abort();
  return 0;
}
