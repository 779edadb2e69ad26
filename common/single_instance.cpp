#include "common/single_instance.h"

#include <cstdint>
#include <cstdio>

#include "common/paths.h"
#include "common/unicode_text.h"

namespace quelora {
namespace {

// Windows compares folder names without regard to case and takes either separator.
std::string folder_key(const std::filesystem::path& folder) {
  std::string text = encode_utf8(to_lower_full(decode_utf8(path_to_utf8(folder))));
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  while (text.size() > 1 && text.back() == '\\') text.pop_back();
  return text;
}

// FNV-1a, 64 bits: the name only has to tell folders apart, not resist anyone.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace

std::string single_instance_mutex_name(std::string_view program, const std::filesystem::path& folder) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(folder_key(folder))));
  return "Local\\Quelora-" + std::string(program) + "-" + hash;
}

}  // namespace quelora
