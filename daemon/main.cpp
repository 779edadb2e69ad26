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
// beside the executable that the owner can open and the panel shows.
void report_startup_failure(const quelora::SharedFiles& files, const std::string& error) {
  std::ofstream out(files.startup_error, std::ios::binary | std::ios::trunc);
  out << "\xEF\xBB\xBF" << "Quelora 回复程序无法启动 / the reply daemon could not start:\r\n" << error << "\r\n";
}

int run_daemon(const quelora::SharedFiles& files) {
  static quelora::platform::win32::Win32Platform system;
  quelora::platform::Platform os = system.platform();

  os.windows.make_process_dpi_aware();
  quelora::ensure_default_desktop(os.windows);

  quelora::OcrInitResult ocr = quelora::init_ocr(quelora::platform::executable_dir());
  if (!ocr.engine) {
    report_startup_failure(files, ocr.error);
    return 1;
  }
  std::error_code ignored;
  std::filesystem::remove(files.startup_error, ignored);

  // An idle client shows the same pixels cycle after cycle; their reading is reused.
  quelora::ReusingOcrEngine reusing_ocr(*ocr.engine);
  quelora::RunLog log(files.run_log, os.clock);
  quelora::DaemonContext ctx{os, reusing_ocr, log, files, {}};
  quelora::main_loop(ctx, quelora::scan_and_reply_wechat);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const quelora::SharedFiles files = quelora::shared_files_in(quelora::platform::executable_dir());
  // Whatever escapes start-up still leaves its reason beside the executable.
  try {
    return run_daemon(files);
  } catch (const std::exception& e) {
    report_startup_failure(files, e.what());
  } catch (...) {
    report_startup_failure(files, "unknown failure");
  }
  return 1;
}
