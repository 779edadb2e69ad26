/*
 * Picks two kinds of daemon message out of the log text and keeps each with the monotonic time at
 * which it ends. Feeding adds notices and drops those that have run out; asking searches from the
 * newest back, since an older notice can outlast a newer one.
 */
#include "panel/logic/send_notice_watch.h"

#include <cmath>
#include <ctime>
#include <optional>
#include <string_view>

namespace quelora::panel {
namespace {

constexpr std::string_view kMayHaveGone = "⚠️ 回复可能误发到【";
constexpr std::string_view kTakeover = "⏸️ [主人接管] 主人已亲自回复【";
constexpr std::string_view kPausedUntil = "，暂停代回至 ";
// The client lets a sent message be recalled for two minutes.
constexpr double kRecallSeconds = 120.0;
constexpr double kDaySeconds = 24.0 * 60.0 * 60.0;

// The next moment at or after `now` when the local clock reads "HH:MM"; nothing for other text.
std::optional<double> next_clock_time(std::string_view hh_mm, double now) {
  if (hh_mm.size() != 5 || hh_mm[2] != ':') return std::nullopt;
  for (const std::size_t i : {0u, 1u, 3u, 4u}) {
    if (hh_mm[i] < '0' || hh_mm[i] > '9') return std::nullopt;
  }
  const int hours = (hh_mm[0] - '0') * 10 + (hh_mm[1] - '0');
  const int minutes = (hh_mm[3] - '0') * 10 + (hh_mm[4] - '0');
  if (hours > 23 || minutes > 59) return std::nullopt;
  const std::time_t seconds = static_cast<std::time_t>(std::floor(now));
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &seconds) != 0) return std::nullopt;
#else
  if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
#endif
  const double since_midnight = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  const double wanted = hours * 3600.0 + minutes * 60.0;
  // Adding a day keeps the difference positive when the time falls after midnight: at 23:50:00,
  // "00:10" gives 600 - 85800 + 86400 = 1200 seconds ahead. A time equal to the present one gives
  // `now` itself.
  return now + std::fmod(wanted - since_midnight + kDaySeconds, kDaySeconds);
}

}  // namespace

void SendNoticeWatch::feed(const LogChunk& chunk, double wall, double steady) {
  // Only the line splitter starts again; notices already found run on to their own ends.
  if (chunk.restarted) lines_.reset();
  lines_.feed(chunk.text, [this, wall, steady](std::string_view line) {
    const auto message = daemon_message(line);
    if (!message) return;
    if (message->starts_with(kMayHaveGone)) {
      notices_.push_back({std::string(*message), steady + kRecallSeconds});
      return;
    }
    // The last match is taken because the quoted name before it could hold the same words.
    const std::size_t until_at = message->rfind(kPausedUntil);
    if (!message->starts_with(kTakeover) || until_at == std::string_view::npos) return;
    // The wall time shown is read as the time left until then.
    const auto until = next_clock_time(message->substr(until_at + kPausedUntil.size()), wall);
    // Storing the time left on the monotonic clock means that a later change of the system clock
    // does not move the end.
    if (until) notices_.push_back({std::string(*message), steady + (*until - wall)});
  });
  std::erase_if(notices_, [steady](const Notice& n) { return n.until <= steady; });
}

void SendNoticeWatch::forget() {
  notices_.clear();
  lines_.reset();
}

std::string SendNoticeWatch::notice(double steady) const {
  for (auto n = notices_.rbegin(); n != notices_.rend(); ++n) {
    // Checked again here because time has passed since the last feed removed the ended ones.
    if (n->until > steady) return n->text;
  }
  return "";
}

}  // namespace quelora::panel
