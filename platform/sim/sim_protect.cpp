/*
 * Protects text by XORing its bytes with one constant and putting a marker in front, so running
 * the same XOR after checking and stripping the marker restores it.
 */
#include "platform/sim/sim_protect.h"

namespace quelora::platform::sim {

namespace {

constexpr char kScramble = 0x5A;

std::string scrambled(std::string bytes) {
  for (char& c : bytes) c = static_cast<char>(c ^ kScramble);
  return bytes;
}

}  // namespace

std::optional<std::string> SimProtect::protect(const std::string& plain) {
  if (refuse_) return std::nullopt;
  return std::string(blob_marker) + scrambled(plain);
}

std::optional<std::string> SimProtect::unprotect(const std::string& blob) {
  const std::string marker(blob_marker);
  // A blob shorter than the marker compares unequal, so it is rejected rather than read past its
  // end.
  if (refuse_ || blob.compare(0, marker.size(), marker) != 0) return std::nullopt;
  return scrambled(blob.substr(marker.size()));
}

}  // namespace quelora::platform::sim
