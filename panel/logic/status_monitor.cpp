/*
 * Polls the chat client, the run log and the daemon once per round and turns the findings into two
 * coloured status lines. poll_status feeds each new log chunk to the watchers kept in
 * MonitorContext, checks the daemon, lets the liveness tracker launch a due restart, and then
 * builds the lines from the watchers' state. That state carries over from poll to poll, so a
 * context belongs to one monitor thread. A failed check becomes an unknown state instead of ending
 * the loop.
 */
#include "panel/logic/status_monitor.h"

#include <cmath>
#include <cstdio>
#include <exception>

namespace quelora::panel {
namespace {

constexpr std::uint32_t kGreen = 0x107c41;
constexpr std::uint32_t kRed = 0xd83b01;
constexpr std::uint32_t kDark = 0x333333;
constexpr std::uint32_t kGrey = 0x666666;
constexpr std::uint32_t kAmber = 0xb35900;

// nullopt means the search itself threw, while a search that found nothing returns a window with
// handle 0; client_status_line words the two differently.
std::optional<ClientWindow> search_client(MonitorContext& context) {
  try {
    return context.find_client();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<BotStatus> check_bot(MonitorContext& context) {
  try {
    return is_bot_running(context.processes, context.files.pid);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Small codes as the program returned them, status codes of a crash in their usual hex form.
std::string exit_code_text(std::optional<std::uint32_t> code) {
  if (!code) return "退出码未知";
  // Exit code 3 reads "退出码 3", while 0xC0000005 is above 0xFFFF and reads "退出码 0xC0000005".
  if (*code <= 0xFFFF) return "退出码 " + std::to_string(*code);
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(*code));
  return std::string("退出码 ") + hex;
}

StatusLine ended_line(const DaemonEnd& end, const LivenessView& liveness) {
  if (end.by_owner) return {"⚪ AI 守护进程: 已停止（由您停止）", kGrey};
  StatusLine line{"🔴 AI 守护进程: 意外退出 (" + exit_code_text(end.exit_code) + ")", kRed};
  if (liveness.restart_in) {
    // Rounding up keeps a remaining wait from reading as 0 seconds: 2.3 left shows 3 and 0.2 shows
    // 1. At 0 or below the restart is due.
    const std::string when = *liveness.restart_in > 0.0
                                 ? std::to_string(static_cast<int>(std::ceil(*liveness.restart_in))) + " 秒后自动重启"
                                 : "正在自动重启";
    line.text += "，" + when + "（24 小时内第 " + std::to_string(liveness.next_restart) + " 次）";
    line.color = kAmber;
  } else if (liveness.restarts_used_up) {
    line.text += "，24 小时内已自动重启 " + std::to_string(kMostRestartsPerDay) + " 次，不再自动重启";
  }
  if (!end.last_log_line.empty()) line.text += "，最后一行日志: " + end.last_log_line;
  return line;
}

void follow_liveness(MonitorContext& context, const BotStatus& bot, bool startup_failed, double now) {
  const bool can_restart = context.restart_wanted && context.launch_restart;
  // restart_wanted is asked again on each poll, so a changed setting counts from the next one; the
  // && keeps an empty callback from being called.
  context.liveness.observe({bot, context.attempt.owner_stops.load(), context.attempt.owner_launches.load(),
                            can_restart && context.restart_wanted(), startup_failed, now},
                           context.processes);
  // due_restart must come after observe, which hands over this poll's state; 0 means nothing is
  // due. restart_launched records the number once the launch call has returned.
  if (const int number = context.liveness.due_restart(now); number != 0 && can_restart) {
    context.launch_restart(number);
    context.liveness.restart_launched(number, now);
  }
}

}  // namespace

StatusLine client_status_line(const std::optional<ClientWindow>& client, const ClientStateWatch& state) {
  if (!client) return {"⚪ 微信客户端: 检测中...", kDark};
  // Must precede the plain handle == 0 test, which would report a login window as no window.
  if (client->handle == 0 && client->login_only) return {"🟡 微信客户端: 只有登录窗口 (请先登录微信)", kAmber};
  if (client->handle == 0) return {"🔴 微信客户端: 未检测到窗口 (请先登录打开微信)", kRed};
  const std::string which =
      " (WeChat " + std::to_string(client->version.value_or(0)) + ".x, HWND: " + std::to_string(client->handle) + ")";
  if (!state.obstacle().empty()) return {"🟡 微信客户端: " + state.obstacle() + which, kAmber};
  if (!state.send_key().empty()) return {"🟡 微信客户端: 已连接，但" + state.send_key() + which, kAmber};
  return {"🟢 微信客户端: 正常连接" + which, kGreen};
}

// The first matching case wins, so a start-up error hides how the last daemon ended, and a locked
// session hides service advice and send notices.
StatusLine bot_status_line(const std::optional<BotStatus>& bot, const std::optional<std::string>& startup_error,
                           const std::string& service_advice, bool session_locked, const std::string& send_notice,
                           const LivenessView& liveness) {
  if (!bot) return {"⚪ AI 守护进程: 检测中...", kGrey};
  if (!bot->running && startup_error) {
    // The file's last line is the reason itself; the first only says that the start failed.
    const auto last_break = startup_error->find_last_of('\n');
    const std::string reason = last_break == std::string::npos ? *startup_error : startup_error->substr(last_break + 1);
    return {"🔴 AI 守护进程: 启动失败 - " + reason, kRed};
  }
  if (!bot->running && liveness.end) return ended_line(*liveness.end, liveness);
  if (!bot->running) return {"⚪ AI 守护进程: 未启动", kGrey};
  if (session_locked) return {"🔒 AI 守护进程: 锁屏中，解锁后才能回复", kAmber};
  std::string running = "🟢 AI 守护进程: 正在运行 (PID: " + std::to_string(bot->pid) + ")";
  if (liveness.running_restart > 0) {
    running += " 🔁 意外退出后已自动重启（24 小时内第 " + std::to_string(liveness.running_restart) + " 次）";
  }
  if (!service_advice.empty()) return {running + " ⚠️ " + service_advice, kRed};
  if (!send_notice.empty()) return {running + " " + send_notice, kAmber};
  return {running, kGreen};
}

PollResult poll_status(MonitorContext& context) {
  PollResult result;
  const std::optional<ClientWindow> client = search_client(context);
  try {
    result.logs = read_new_log_text(context.tail, context.files.run_log);
  } catch (const std::exception&) {
    result.logs = {};
  }
  // A restarted log makes the old advice stale; resetting before the feed keeps what the new text
  // says.
  if (result.logs.restarted) context.service_note.reset();
  context.service_note.feed(result.logs.text);
  context.lock_watch.feed(result.logs);
  context.client_state.feed(result.logs);
  context.liveness.feed_log(result.logs);
  const double steady = context.clock.steady();
  context.send_notices.feed(result.logs, context.clock.now(), steady);
  const auto bot = check_bot(context);
  if (bot && !bot->running) {
    // Comes after the feeds, or the ended daemon's last log lines could set these states again. An
    // unknown check leaves them as they are.
    context.lock_watch.forget();
    context.client_state.forget();
    context.send_notices.forget();
    try {
      result.startup_error = fresh_startup_error(context.attempt, context.files.startup_error);
    } catch (const std::exception&) {
      result.startup_error.reset();
    }
  }
  // The restart's delays are durations, on the clock that is never set back.
  if (bot) follow_liveness(context, *bot, result.startup_error.has_value(), steady);
  result.wx = client_status_line(client, context.client_state);
  result.bot = bot_status_line(bot, result.startup_error, context.service_note.advice(), context.lock_watch.locked(),
                               context.send_notices.notice(steady), context.liveness.view(steady));
  return result;
}

// The flag is read between polls only, so the loop can outlast its clearing by the rest of a poll
// and a 1.5 s sleep.
void monitor_loop(MonitorContext& context, const std::function<void(PollResult)>& deliver) {
  while (context.is_monitoring.load()) {
    deliver(poll_status(context));
    context.clock.sleep(kMonitorPeriodSeconds);
  }
}

}  // namespace quelora::panel
