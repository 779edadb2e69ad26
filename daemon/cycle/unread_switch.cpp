#include "daemon/cycle/unread_switch.h"

#include <cmath>

#include "daemon/cycle/change_gate.h"
#include "daemon/delivery/input_primitives.h"
#include "daemon/reading/name_match.h"

namespace quelora {

namespace {

bool is_open_conversation(const RedBadgeCandidate& candidate, const CycleView& view) {
  if (view.current_active_target && candidate.name == *view.current_active_target) return true;
  return !view.active_right_title.empty() && is_name_matched_strict(view.active_right_title, {candidate.name}).matched;
}

bool cooling_down(const RedBadgeCandidate& candidate, const DaemonState& state, double now) {
  const auto clicked = state.last_clicked_candidate_time.find(candidate.name);
  return clicked != state.last_clicked_candidate_time.end() && now - clicked->second < kCandidateCooldownSeconds;
}

}  // namespace

const RedBadgeCandidate* first_eligible_candidate(const CycleView& view, const DaemonState& state, double now) {
  for (const RedBadgeCandidate& candidate : view.red_badge_candidates) {
    if (!is_open_conversation(candidate, view) && !cooling_down(candidate, state, now)) return &candidate;
  }
  return nullptr;
}

bool switch_to_unread(DaemonContext& ctx, const CycleView& view) {
  if (view.red_badge_candidates.empty()) return false;
  const double now = ctx.os.clock.now();
  const RedBadgeCandidate* candidate = first_eligible_candidate(view, ctx.state, now);
  if (candidate == nullptr) return false;

  ctx.state.last_clicked_candidate_time[candidate->name] = now;
  ctx.log.log("\n🔔 [当前已回完·极速切入] 发现白名单好友【" + candidate->name + "】未读红点，正在锁定切入...");
  const WindowLayout& layout = view.layout;
  const double x = std::trunc(layout.sidebar_w + 0.45 * (layout.chat_start_x - layout.sidebar_w));
  post_click_client_point(ctx.os, view.hwnd, x, std::trunc(candidate->cy));
  ctx.os.clock.sleep(kSwitchSettleSeconds);
  reset_change_gate(ctx.state);
  return true;
}

}  // namespace quelora
