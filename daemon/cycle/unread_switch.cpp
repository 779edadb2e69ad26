#include "daemon/cycle/unread_switch.h"

#include <cmath>

#include "clientwin/window_capture.h"
#include "daemon/cycle/change_gate.h"
#include "daemon/delivery/input_primitives.h"
#include "daemon/delivery/owner_presence.h"
#include "daemon/reading/name_match.h"
#include "daemon/reading/session_survey.h"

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

// The owner answered this contact by hand a moment ago: their conversation is not opened.
bool taken_over(const RedBadgeCandidate& candidate, const DaemonState& state, double now) {
  const auto pause = state.takeover_until.find(candidate.name);
  return pause != state.takeover_until.end() && now < pause->second;
}

// Waits for the owner to leave keyboard and mouse alone. After a wait the row positions are
// old: the click goes ahead only when the session list still looks as it did.
bool may_click_list_row(DaemonContext& ctx, const CycleView& view, const std::string& action) {
  const OwnerGate gate = wait_for_owner_quiet(ctx, view.settings.owner_presence, action);
  if (gate != OwnerGate::clear_after_wait) return gate == OwnerGate::clear;
  const Capture capture = grab_wechat_window(ctx.os, view.hwnd);
  if (!capture.frame || capture.frame->width != view.frame.width || capture.frame->height != view.frame.height) {
    return false;  // the window went away or changed size: the next cycle reads it afresh
  }
  const Rect list = sidebar_region(view.frame, view.layout);
  if (region_digest(*capture.frame, list) == region_digest(view.frame, list)) return true;
  ctx.log.log("↩️ [会话列表已变化] 等待期间列表有变动，" + action + "取消，下一轮重新识别");
  return false;
}

}  // namespace

const RedBadgeCandidate* first_eligible_candidate(const CycleView& view, const DaemonState& state, double now) {
  for (const RedBadgeCandidate& candidate : view.red_badge_candidates) {
    if (!is_open_conversation(candidate, view) && !cooling_down(candidate, state, now) &&
        !taken_over(candidate, state, now)) {
      return &candidate;
    }
  }
  return nullptr;
}

bool switch_to_unread(DaemonContext& ctx, const CycleView& view) {
  if (view.red_badge_candidates.empty()) return false;
  const double now = ctx.os.clock.steady();
  const RedBadgeCandidate* candidate = first_eligible_candidate(view, ctx.state, now);
  if (candidate == nullptr) return false;
  if (!may_click_list_row(ctx, view, "切换到【" + candidate->name + "】的点击")) return false;

  ctx.state.last_clicked_candidate_time[candidate->name] = now;
  ctx.log.log("\n🔔 [当前已回完·极速切入] 发现白名单好友【" + candidate->name + "】未读红点，正在锁定切入...");
  post_click_client_point(ctx.os, view.hwnd, session_row_click_x(view.layout), std::trunc(candidate->cy));
  ctx.os.clock.sleep(kSwitchSettleSeconds);
  reset_change_gate(ctx.state);
  return true;
}

}  // namespace quelora
