/*
 * Repeats one pass for the life of the process: find the client, scan it when it is ready, read
 * the settings, then sleep for the pause they give. The pid file and the banner are written once,
 * before the first pass.
 */
#include "daemon/core/main_loop.h"

#include <string>

#include "clientwin/window_locator.h"
#include "daemon/core/client_readiness.h"
#include "daemon/core/daemon_settings.h"

namespace quelora {

void log_start_banner(RunLog& log, int restart_number) {
  const std::string rule(60, '=');
  log.log(rule);
  log.log("🚀 PC 微信真人拟真 AI 自动回复系统【左右双轨协同感知版】已启动");
  if (restart_number > 0) {
    log.log("🔁 上次运行意外退出，控制中心已自动重启守护进程（24 小时内第 " + std::to_string(restart_number) + " 次）");
  }
  log.log("   左轨看板: 绿色激活项背景判定 + 宽容度红点巡检");
  log.log("   右轨微观: 顶栏标题交叉锚定 + 贴底气泡真彩流向分析");
  log.log("   协同仲裁: 三元协同指纹去重，绝不漏掉任何短消息与标点");
  log.log(rule);
}

double run_main_loop_iteration(DaemonContext& ctx, const ScanCycle& scan) {
  // Stays in force when something below throws before the settings have been read.
  double pause = kFailurePauseSeconds;
  try {
    const ClientWindow client = get_wechat_hwnd(ctx.os.windows);
    if (client_ready_for_cycle(ctx, client)) {
      scan(ctx, client.handle);
      note_cycle_frame(ctx);
    }
    // Also reached when the client is not ready, so a changed pause takes effect while cycles are
    // being skipped.
    pause = load_daemon_settings(ctx).pause_seconds;
  } catch (...) {
    // A failed iteration is not logged; the loop simply tries again after the pause.
  }
  // Outside the try block, so it runs after a failed pass as well.
  ctx.ocr.on_pause(ctx.os.clock.steady());
  return pause;
}

void main_loop(DaemonContext& ctx, const ScanCycle& scan, int restart_number) {
  write_pid_file(ctx.files.pid, ctx.os.processes.own_pid());
  log_start_banner(ctx.log, restart_number);
  for (;;) ctx.os.clock.sleep(run_main_loop_iteration(ctx, scan));
}

}  // namespace quelora
