// The reply daemon's entry: process-wide start-up once, then the main loop for the rest of
// the process's life. No window, no console, no arguments.
#include <windows.h>

#include <fstream>

#include "clientwin/window_locator.h"
#include "common/paths.h"
#include "daemon/core/main_loop.h"
#include "daemon/cycle/ocr_reuse.h"
#include "daemon/cycle/scan_cycle.h"
#include "daemon/ocr/ocr_init.h"
#include "platform/executable_dir.h"
#include "platform/win32/win32_platform.h"

namespace {

// The run log stays silent when the engine cannot be created, so the reason goes to a file
// beside the executable that the owner can open.
constexpr const char* kStartupErrorFileName = "quelora_startup_error.txt";

void report_startup_failure(const std::filesystem::path& base_dir, const std::string& error) {
  std::ofstream out(base_dir / kStartupErrorFileName, std::ios::binary | std::ios::trunc);
  out << "\xEF\xBB\xBF"
      << "Quelora 回复程序无法启动 / the reply daemon could not start:\r\n"
      << error << "\r\n";
}

int run_daemon(const std::filesystem::path& base_dir) {
  static quelora::platform::win32::Win32Platform system;
  quelora::platform::Platform os = system.platform();

  os.windows.make_process_dpi_aware();
  quelora::ensure_default_desktop(os.windows);
  const quelora::SharedFiles files = quelora::shared_files_in(base_dir);

  quelora::OcrInitResult ocr = quelora::init_ocr(base_dir);
  if (!ocr.engine) {
    report_startup_failure(base_dir, ocr.error);
    return 1;
  }
  std::error_code ignored;
  std::filesystem::remove(base_dir / kStartupErrorFileName, ignored);

  // An idle client shows the same pixels cycle after cycle; their reading is reused.
  quelora::ReusingOcrEngine reusing_ocr(*ocr.engine);
  quelora::RunLog log(files.run_log, os.clock);
  quelora::DaemonContext ctx{os, reusing_ocr, log, files, {}};
  quelora::main_loop(ctx, quelora::scan_and_reply_wechat);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::filesystem::path base_dir = quelora::platform::executable_dir();
  // Whatever escapes start-up still leaves its reason beside the executable.
  try {
    return run_daemon(base_dir);
  } catch (const std::exception& e) {
    report_startup_failure(base_dir, e.what());
  } catch (...) {
    report_startup_failure(base_dir, "unknown failure");
  }
  return 1;
}
