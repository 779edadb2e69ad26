// Any bytes given to the PNG decoder: it must refuse or decode, never crash or overrun.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/inspect/png_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quelora::Image image;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (quelora::decode_png(bytes, image)) {
    // A decoded picture always has exactly the pixels its size promises.
    if (image.rgb.size() != static_cast<std::size_t>(image.width) * image.height * 3) __builtin_trap();
  }
  return 0;
}
