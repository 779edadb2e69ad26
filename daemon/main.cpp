// The reply daemon's entry: process-wide start-up once, then the main loop for the rest of
// the process's life. No window, no console; the only argument is the panel's restart number.
#include <windows.h>

#include "clientwin/window_locator.h"
#include "common/daemon_arguments.h"
#include "common/paths.h"
#include "daemon/core/folder_claim.h"
#include "daemon/core/main_loop.h"
#include "daemon/core/startup_error.h"
#include "daemon/cycle/ocr_reuse.h"
#include "daemon/cycle/scan_cycle.h"
#include "daemon/ocr/ocr_init.h"
#include "platform/executable_dir.h"
#include "platform/win32/command_line.h"
#include "platform/win32/win32_platform.h"

namespace {

int run_daemon(const quelora::SharedFiles& files) {
  static quelora::platform::win32::Win32Platform system;
  quelora::platform::Platform os = system.platform();
  // Held for the rest of the process's life: one daemon per folder.
  const quelora::platform::MutexClaim folder = quelora::claim_daemon_folder(system.mutexes, os.clock, files);
  if (folder.outcome == quelora::platform::MutexClaim::Outcome::held_elsewhere) return 1;

  os.windows.make_process_dpi_aware();
  quelora::ensure_default_desktop(os.windows);

  quelora::OcrInitResult ocr = quelora::init_ocr(quelora::platform::executable_dir());
  if (!ocr.engine) {
    quelora::report_startup_failure(files, ocr.error);
    return 1;
  }
  std::error_code ignored;
  std::filesystem::remove(files.startup_error, ignored);

  // An idle client shows the same pixels cycle after cycle; their reading is reused.
  quelora::ReusingOcrEngine reusing_ocr(*ocr.engine);
  quelora::RunLog log(files.run_log, os.clock);
  quelora::DaemonContext ctx{os, reusing_ocr, log, files, {}};
  // The panel's restart number when it restarted this daemon after an unexpected end.
  const int restart_number = quelora::restart_number(quelora::platform::win32::command_line_arguments());
  quelora::main_loop(ctx, quelora::scan_and_reply_wechat, restart_number);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const quelora::SharedFiles files = quelora::shared_files_in(quelora::platform::executable_dir());
  // Whatever escapes start-up still leaves its reason beside the executable.
  try {
    return run_daemon(files);
  } catch (const std::exception& e) {
    quelora::report_startup_failure(files, e.what());
  } catch (...) {
    quelora::report_startup_failure(files, "unknown failure");
  }
  return 1;
}
