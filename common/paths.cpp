/*
 * Builds the shared files' paths from one base folder and converts paths through char8_t strings,
 * which std::filesystem takes as UTF-8.
 */
#include "common/paths.h"

#include <string>

namespace quelora {

SharedFiles shared_files_in(const std::filesystem::path& base_dir) {
  // The order must follow the members of SharedFiles: all are paths, so a swap would still
  // compile.
  return SharedFiles{base_dir, base_dir / kSettingsFileName, base_dir / kRunLogFileName, base_dir / kPidFileName,
                     base_dir / kStartupErrorFileName, base_dir / kPanelStateFileName, base_dir / kMemoryFileName};
}

std::filesystem::path rotated_run_log(const std::filesystem::path& run_log) {
  std::filesystem::path rotated = run_log;
  rotated += kRotatedRunLogSuffix;
  return rotated;
}

std::filesystem::path path_from_utf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace quelora
