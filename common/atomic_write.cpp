/*
 * Writes the whole text to a neighbouring file and then swaps it in, so a failed write leaves the
 * target as it was.
 */
#include "common/atomic_write.h"

#include <stdexcept>
#include <system_error>

#include "common/paths.h"
#include "platform/shared_file.h"

namespace quelora {

void write_file_replacing(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::path temp = file;
  temp += ".tmp";
  if (!platform::write_shared_file(temp, text)) throw std::runtime_error("cannot write " + path_to_utf8(temp));
  if (!platform::replace_file(temp, file)) {
    // With an error code the removal cannot throw, so the caller still gets the replace failure.
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw std::runtime_error("cannot replace " + path_to_utf8(file));
  }
}

}  // namespace quelora
