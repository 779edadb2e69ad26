#include "daemon/cycle/reply_dispatch.h"

#include <optional>
#include <vector>

#include "clientwin/window_capture.h"
#include "daemon/delivery/send_reply.h"
#include "daemon/ocr/ocr_passes.h"
#include "daemon/reading/chat_pane.h"
#include "daemon/reply/generate_reply.h"

namespace quelora {

namespace {

PendingMessages pending_in(const std::vector<OcrLine>& lines, const Image& frame, const WindowLayout& layout) {
  return extract_pending_incoming_messages(parse_chat_bubbles_chromatic(lines, frame, layout));
}

bool has_pending(const PendingMessages& pending) { return !pending.bubbles.empty() && !pending.text.empty(); }

// The history read again after the settle wait, over the first frame's chat rectangle and
// with its layout. Nothing when there is no new frame, when the window changed size in the
// meantime (the rectangle and layout no longer describe it), when the first frame had no
// chat rectangle, or when nothing is pending now: the first reading stands then.
std::optional<PendingMessages> settle_reread(DaemonContext& ctx, const CycleView& view) {
  ctx.os.clock.sleep(kSettleSeconds);
  if (view.chat_box.empty()) return std::nullopt;
  const Capture capture = grab_wechat_window(ctx.os, view.hwnd);
  if (!capture.frame) return std::nullopt;
  const Image& frame = *capture.frame;
  if (frame.width != view.frame.width || frame.height != view.frame.height) return std::nullopt;
  PendingMessages pending = pending_in(ocr_crop(ctx.ocr, frame, view.chat_box), frame, view.layout);
  if (!has_pending(pending)) return std::nullopt;
  return pending;
}

}  // namespace

std::string make_signature(const std::string& contact, const std::string& joined_text) {
  // U+001F cannot come from a name read off the screen, so the pair stays unambiguous.
  return contact + '\x1f' + joined_text;
}

DispatchResult dispatch_reply(DaemonContext& ctx, const CycleView& view) {
  const std::string& contact = *view.current_active_target;
  const std::vector<OcrLine> history =
      view.chat_box.empty() ? view.lines : ocr_crop(ctx.ocr, view.frame, view.chat_box);
  PendingMessages pending = pending_in(history, view.frame, view.layout);
  if (!has_pending(pending)) return DispatchResult::nothing_pending;

  const auto recorded = ctx.state.last_processed_signature.find(contact);
  if (recorded != ctx.state.last_processed_signature.end() &&
      recorded->second == make_signature(contact, pending.text)) {
    return DispatchResult::cycle_ends;
  }

  if (std::optional<PendingMessages> settled = settle_reread(ctx, view)) pending = std::move(*settled);
  ctx.state.last_processed_signature[contact] = make_signature(contact, pending.text);
  ctx.log.log("\n📩 [当前会话锁定·连发聚合] 收到当前好友【" + contact + "】新消息(" +
              std::to_string(pending.bubbles.size()) + "条): \"" + pending.text + "\"");

  const std::string reply = generate_ai_reply(ctx, contact, pending.text);
  if (!reply.empty()) send_reply_instant(ctx, view.hwnd, contact, view.settings.prefix_in_use() + reply);
  return DispatchResult::cycle_ends;
}

}  // namespace quelora
