#include "daemon/cycle/scan_cycle.h"

#include <cmath>
#include <string>
#include <vector>

#include "clientwin/window_capture.h"
#include "clientwin/window_locator.h"
#include "daemon/core/daemon_settings.h"
#include "daemon/cycle/change_gate.h"
#include "daemon/cycle/quiet_hours_gate.h"
#include "daemon/cycle/cycle_view.h"
#include "daemon/cycle/reply_dispatch.h"
#include "daemon/cycle/target_arbitration.h"
#include "daemon/cycle/unread_switch.h"
#include "daemon/delivery/owner_presence.h"
#include "daemon/ocr/ocr_passes.h"
#include "daemon/ocr/window_layout.h"
#include "daemon/reading/chat_pane.h"
#include "daemon/reading/session_survey.h"
#include "daemon/reply/memory_keeper.h"

namespace quelora {

namespace {

// Frames this small in either direction are not a usable client window.
constexpr int kMinFrameSide = 100;
// Smaller differences are the row-pitch measurement's own pixel of play, no new scale.
constexpr double kScaleChangeToLog = 0.1;

// The scale every region is measured at, logged when it changes (display settings, another
// monitor), so that a log shows which geometry the daemon read the client with.
void note_ui_scale(DaemonContext& ctx, const WindowLayout& layout) {
  if (!layout.scale_measured || std::abs(layout.scale - ctx.state.logged_ui_scale) < kScaleChangeToLog) return;
  ctx.state.logged_ui_scale = layout.scale;
  ctx.log.log("🔍 [界面缩放] 微信界面按 " + std::to_string(static_cast<int>(std::lround(layout.scale * 100))) +
              "% 绘制，识别区域随之调整");
}

}  // namespace

CycleEnd run_scan_cycle_once(DaemonContext& ctx, platform::WindowHandle hwnd) {
  ensure_default_desktop(ctx.os.windows);
  const DaemonSettings settings = load_daemon_settings(ctx);
  keep_memory_in_step(ctx, settings);
  if (inside_quiet_hours(ctx, settings)) return CycleEnd::done;
  // Locked, or in away mode with the owner at the desk: no reading, no reply, no switch.
  if (!owner_allows_replies(ctx, settings.owner_presence)) return CycleEnd::done;
  const Capture capture = grab_wechat_window(ctx.os, hwnd);
  ctx.state.client_frame_blank = !capture.frame || frame_is_blank(*capture.frame);
  if (ctx.state.client_frame_blank) return CycleEnd::done;
  const Image& frame = *capture.frame;
  if (frame.width <= kMinFrameSide || frame.height <= kMinFrameSide) return CycleEnd::done;

  const WindowLayout layout = measure_wechat_layout(frame);
  note_ui_scale(ctx, layout);
  const Rect chat_box = chat_crop_box(frame.width, frame.height, layout);
  if (!needs_full_scan(ctx.state, frame, layout, chat_box, ctx.os.clock.steady())) return CycleEnd::done;

  const std::vector<OcrLine> lines = ocr_frame(ctx.ocr, frame, layout.scale);
  if (lines.empty()) return CycleEnd::done;

  const SessionSurvey survey =
      survey_session_list(frame, lines, layout, settings.whitelist_mode, settings.whitelist, settings.blacklist);
  std::string title = extract_active_chat_title(lines, layout);
  std::optional<std::string> target = arbitrate_target(title, survey.active_green_text, settings.whitelist);
  const CycleView view{hwnd,     settings,         frame,           layout,
                       chat_box, lines,            std::move(title), std::move(target),
                       survey.red_badge_candidates};

  if (view.current_active_target && dispatch_reply(ctx, view) == DispatchResult::cycle_ends) return CycleEnd::done;
  return settings.follow_unread_badges && switch_to_unread(ctx, view) ? CycleEnd::switched : CycleEnd::done;
}

void scan_and_reply_wechat(DaemonContext& ctx, platform::WindowHandle hwnd) {
  int reruns = 0;
  while (run_scan_cycle_once(ctx, hwnd) == CycleEnd::switched && reruns < kMaxConsecutiveReruns) ++reruns;
}

}  // namespace quelora
