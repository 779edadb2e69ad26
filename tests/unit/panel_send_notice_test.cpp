// The status line shows, from the run log, a reply that may have gone astray while it can
// still be recalled, and a contact the owner took over until the pause ends.
#include <gtest/gtest.h>

#include <ctime>

#include "panel/logic/send_notice_watch.h"
#include "panel/logic/status_monitor.h"

namespace quelora::panel {
namespace {

std::string entry(const std::string& message) { return "[2026-12-15 08:00:00] " + message + "\n"; }

// "HH:MM" of the local clock `seconds` after `now`.
std::string clock_in(double now, double seconds) {
  const std::time_t at = static_cast<std::time_t>(now + seconds);
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", std::localtime(&at));
  return text;
}

TEST(SendNoticeWatch, EachNoticeLastsAsLongAsItMatters) {
  const double now = 1'800'000'000.0;  // a whole minute
  const double steady = 500.0;
  const std::string astray = "⚠️ 回复可能误发到【李四】，请在两分钟内撤回";
  const std::string paused = "⏸️ [主人接管] 主人已亲自回复【张三】，暂停代回至 " + clock_in(now, 600);
  const struct {
    std::string log;
    double later;
    std::string shown;
  } cases[] = {
      {entry(astray), 0, astray},
      {entry(astray), 119, astray},
      {entry(astray), 121, ""},
      {entry(paused), 590, paused},
      {entry(paused), 610, ""},
      {entry(paused) + entry(astray), 60, astray},   // the newer one
      {entry(astray) + entry(paused), 200, paused},  // the older one has run out
      // Quoted by a reply or a contact's message, or without the daemon's stamp: nothing.
      {entry("📤 正在回复【张三】: " + astray), 0, ""},
      {astray + "\n", 0, ""},
      {entry("⏸️ [主人接管] 主人已亲自回复【张三】，本条不再代回"), 0, ""},
  };
  for (const auto& c : cases) {
    SendNoticeWatch watch;
    watch.feed({c.log, false}, now, steady);
    EXPECT_EQ(watch.notice(steady + c.later), c.shown) << c.log << " +" << c.later;
  }

  SendNoticeWatch watch;
  watch.feed({entry(astray), false}, now, steady);
  watch.forget();
  EXPECT_EQ(watch.notice(steady), "") << "a daemon that stopped has nothing current to say";
}

TEST(SendNoticeWatch, TheRunningDaemonsStatusCarriesTheNotice) {
  const BotStatus running{true, 42};
  const StatusLine line = bot_status_line(running, std::nullopt, "", false, "⚠️ 回复可能误发到【李四】，请在两分钟内撤回");
  EXPECT_EQ(line.text, "🟢 AI 守护进程: 正在运行 (PID: 42) ⚠️ 回复可能误发到【李四】，请在两分钟内撤回");
  EXPECT_NE(line, bot_status_line(running));
}

}  // namespace
}  // namespace quelora::panel
