/*
 * Puts the start-up failure reason into its own file, with no RunLog needed.
 */
#include "daemon/core/startup_error.h"

#include <fstream>

namespace quelora {

void report_startup_failure(const SharedFiles& files, const std::string& error) {
  // Binary mode keeps "\r\n" from becoming "\r\r\n" on Windows.
  std::ofstream out(files.startup_error, std::ios::binary | std::ios::trunc);
  out << "\xEF\xBB\xBF" << "Quelora 回复程序无法启动 / the reply daemon could not start:\r\n" << error << "\r\n";
}

}  // namespace quelora
