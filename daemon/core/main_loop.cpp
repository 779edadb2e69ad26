#include "daemon/core/main_loop.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "clientwin/window_locator.h"

namespace quelora {
namespace {

double parse_decimal(std::string text) {
  const auto not_space = [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v'; };
  while (!text.empty() && !not_space(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && !not_space(text[start])) ++start;
  if (start < text.size() && text[start] == '+') ++start;
  double value = 0.0;
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) throw std::invalid_argument("not a number");
  return value;
}

}  // namespace

double pause_seconds_from(const Settings& settings) {
  if (!settings.is_object()) throw std::runtime_error("settings are not an object");
  const auto it = settings.find("check_interval_seconds");
  if (it == settings.end()) return kFailurePauseSeconds;
  double seconds = 0.0;
  if (it->is_number()) {
    seconds = it->get<double>();
  } else if (it->is_string()) {
    seconds = parse_decimal(it->get<std::string>());
  } else {
    throw std::invalid_argument("check_interval_seconds is not a number");
  }
  if (!std::isfinite(seconds) || seconds < 0.0) throw std::invalid_argument("check_interval_seconds out of range");
  return seconds;
}

void log_start_banner(RunLog& log) {
  const std::string rule(60, '=');
  log.log(rule);
  log.log("🚀 PC 微信真人拟真 AI 自动回复系统【左右双轨协同感知版】已启动");
  log.log("   左轨看板: 绿色激活项背景判定 + 宽容度红点巡检");
  log.log("   右轨微观: 顶栏标题交叉锚定 + 贴底气泡真彩流向分析");
  log.log("   协同仲裁: 三元协同指纹去重，绝不漏掉任何短消息与标点");
  log.log(rule);
}

double run_main_loop_iteration(DaemonContext& ctx, const ScanCycle& scan) {
  try {
    const ClientWindow client = get_wechat_hwnd(ctx.os.windows);
    if (client.handle != 0) scan(ctx, client.handle);
    return pause_seconds_from(load_daemon_config(ctx.files.settings, ctx.os.protect));
  } catch (...) {
    // A failed iteration is not logged; the loop simply tries again after the pause.
    return kFailurePauseSeconds;
  }
}

void main_loop(DaemonContext& ctx, const ScanCycle& scan) {
  write_pid_file(ctx.files.pid, ctx.os.processes.own_pid());
  log_start_banner(ctx.log);
  for (;;) ctx.os.clock.sleep(run_main_loop_iteration(ctx, scan));
}

}  // namespace quelora
