#include "daemon/cycle/reply_dispatch.h"

#include <cmath>
#include <optional>
#include <variant>
#include <vector>

#include "clientwin/window_capture.h"
#include "daemon/delivery/outgoing_verify.h"
#include "daemon/delivery/send_reply.h"
#include "daemon/delivery/title_strip_proof.h"
#include "daemon/ocr/ocr_passes.h"
#include "daemon/reading/chat_pane.h"
#include "daemon/reply/generate_reply.h"
#include "daemon/reply/memory_keeper.h"
#include "daemon/reply/reply_prompt.h"

namespace quelora {

namespace {

PendingMessages pending_in(const std::vector<OcrLine>& lines, const Image& frame, const WindowLayout& layout) {
  return extract_pending_incoming_messages(parse_chat_bubbles_chromatic(lines, frame, layout));
}

bool has_pending(const PendingMessages& pending) { return !pending.bubbles.empty() && !pending.text.empty(); }

// The pending text, and the title strip and history of the frame it was read from.
struct Reading {
  PendingMessages pending;
  Image strip;
  bool title_names_contact = false;  // that frame's title was read and names the contact
  HistoryView history;
};

// Nothing to send: the owner answered the pending text by hand while we waited.
struct OwnerAnswered {};

// The strip handed to the send: it may stand in for a title reading only when the title
// was read as the contact's, not when the highlighted row alone decided.
const Image& decided_strip(const Reading& reading) {
  static const Image none;
  return reading.title_names_contact ? reading.strip : none;
}

// The history read again after the settle wait, over the first frame's chat rectangle and
// with its layout. The first reading stands when there is no new frame, when the window
// changed size in the meantime, when the first frame had no chat rectangle, or when
// nothing is pending now and no new own bubble shows. Nothing at all when the title strip
// no longer shows the contact: the text read now may be another conversation's; and
// OwnerAnswered when an own bubble appeared meanwhile, which the daemon did not send.
std::variant<Reading, OwnerAnswered, std::monostate> settle_reread(DaemonContext& ctx, const CycleView& view,
                                                                   const std::string& contact, Reading first) {
  ctx.os.clock.sleep(kSettleSeconds);
  if (view.chat_box.empty()) return first;
  const Capture capture = grab_wechat_window(ctx.os, view.hwnd);
  if (!capture.frame) return first;
  const Image& frame = *capture.frame;
  if (frame.width != view.frame.width || frame.height != view.frame.height) return first;
  const StripProof proof = prove_title_strip(ctx.ocr, frame, view.layout, first.strip, contact);
  if (!proof.holds) {
    ctx.log.log("⚠️ [等待期间会话已切换] 聚合等待期间打开的会话已不是【" + contact + "】，本轮不回复");
    return std::monostate{};
  }
  HistoryView history = read_history(frame, view.layout);
  if (shows_new_outgoing_bubble(first.history, history)) return OwnerAnswered{};
  PendingMessages pending = pending_in(ocr_crop(ctx.ocr, frame, view.chat_box, view.layout.scale), frame, view.layout);
  if (!has_pending(pending)) return first;
  return Reading{std::move(pending), title_strip_pixels(frame, view.layout),
                 first.title_names_contact || !proof.identical, std::move(history)};
}

// The contact's reply is settled (gone out, dropped or no longer kept): lines about it and
// what stopped it are said afresh for the next one.
void forget_kept_reply(DaemonContext& ctx, const std::string& contact) {
  ctx.state.kept_replies.erase(contact);
  ctx.state.repeated_lines.end(contact, RepeatKind::kept_reply);
  ctx.state.repeated_lines.end(contact, RepeatKind::send_refusal);
}

// The owner answered `contact` by hand: the pending text is theirs, any kept reply goes,
// and with a takeover time set the contact is left to the owner for that long.
void owner_took_over(DaemonContext& ctx, const CycleView& view, const std::string& contact,
                     const std::string& pending_text) {
  ctx.state.last_processed_signature[contact] = make_signature(contact, pending_text);
  forget_kept_reply(ctx, contact);
  const double minutes = view.settings.owner_presence.owner_takeover_minutes;
  if (minutes <= 0.0) {
    ctx.log.log(owner_answered_line(contact));
    return;
  }
  // Shown as the wall time it ends at, measured on the monotonic clock.
  ctx.state.takeover_until[contact] = ctx.os.clock.steady() + minutes * 60.0;
  ctx.log.log("⏸️ [主人接管] 主人已亲自回复【" + contact + "】，暂停代回至 " +
              format_clock_time(ctx.os.clock.now() + minutes * 60.0));
}

// True while the owner's takeover of `contact` lasts; an ended one is forgotten.
bool taken_over(DaemonContext& ctx, const std::string& contact) {
  const auto pause = ctx.state.takeover_until.find(contact);
  if (pause == ctx.state.takeover_until.end()) return false;
  if (ctx.os.clock.steady() < pause->second) return true;
  ctx.state.takeover_until.erase(pause);
  return false;
}

// Sends a reply for `pending_text` and settles what it means: a send that Enter may have
// delivered takes the text up for good (remembered only when seen sent); a reply that was
// certainly not sent is kept for the next time this text is open.
SendOutcome send_and_settle(DaemonContext& ctx, const CycleView& view, const std::string& contact,
                            const std::string& pending_text, const std::string& reply, const Reading& decided) {
  const std::string final_reply = view.settings.prefix_in_use() + reply;
  const SendOutcome outcome = send_reply_instant(ctx, view.hwnd, contact, final_reply, decided_strip(decided), decided.history);
  if (outcome == SendOutcome::owner_answered) {
    owner_took_over(ctx, view, contact, pending_text);
    return outcome;
  }
  if (outcome == SendOutcome::not_sent) {
    // A reply kept again keeps the moment it was first kept: it expires all the same.
    const auto kept = ctx.state.kept_replies.find(contact);
    const bool same = kept != ctx.state.kept_replies.end() && kept->second.pending_text == pending_text &&
                      kept->second.reply == reply;
    ctx.state.kept_replies[contact] = KeptReply{pending_text, reply, same ? kept->second.kept_at : ctx.os.clock.steady()};
    ctx.state.repeated_lines.say(ctx.log, contact, RepeatKind::kept_reply, final_reply,
                                 "📌 [保留回复] 回复没有发出，为【" + contact + "】保留，待其会话再次打开且消息未变时发送");
    return outcome;
  }
  forget_kept_reply(ctx, contact);
  ctx.state.last_processed_signature[contact] = make_signature(contact, pending_text);
  if (outcome == SendOutcome::verified && reply != kFallbackReply) {
    remember_sent_exchange(ctx, view.settings, contact, pending_text, reply);
  }
  return outcome;
}

// Says once per contact and title that the open conversation's title only resembles the
// contact, so that a name the reader gets wrong ("Bobl" for "Bob1") is not silent.
void say_title_mismatch(DaemonContext& ctx, const std::string& contact, const std::string& title) {
  ctx.state.repeated_lines.say(ctx.log, contact, RepeatKind::title_mismatch, title,
                               "⚠️ [标题不符] 打开的会话标题读作【" + title + "】，与白名单好友【" + contact +
                                   "】不完全一致，不回复；若是同一人，请把白名单里的名字改成与标题一致");
}

// Whether `owed` is still the conversation's last word: the contact's last texts unanswered,
// or followed only by our fallback reply. Anything else after it (the owner's own answer)
// means it is not ours to answer any more.
bool still_owed(std::vector<ChatBubble> bubbles, const std::string& owed, const std::string& fallback_as_sent) {
  if (!bubbles.empty() && !bubbles.back().is_incoming) {
    if (!reads_as_sent(bubbles.back().text, fallback_as_sent)) return false;
    bubbles.pop_back();
  }
  return extract_pending_incoming_messages(bubbles).text == owed;
}

// A text the service's outage left without a real reply, taken up again once a request is
// due: its reply goes out as soon as one comes, and only then is the text settled.
DispatchResult answer_owed_text(DaemonContext& ctx, const CycleView& view, const std::string& contact,
                                const std::vector<ChatBubble>& bubbles, const Reading& reading) {
  ServiceOutage& outage = ctx.state.service_outage;
  const std::string owed = *outage.owed(contact);
  if (!still_owed(bubbles, owed, view.settings.prefix_in_use() + kFallbackReply)) {
    outage.settle(contact);
    return DispatchResult::nothing_pending;
  }
  if (!outage.request_due(ctx.os.clock.steady())) return DispatchResult::nothing_pending;
  const std::optional<std::string> reply = generate_ai_reply(ctx, contact, owed);
  if (!reply) return DispatchResult::nothing_pending;
  outage.settle(contact);
  if (reply->empty()) {
    ctx.log.log("🤖 [空回复] 大模型给【" + contact + "】的回复是空的，本条不回复");
    ctx.state.last_processed_signature[contact] = make_signature(contact, owed);
    return DispatchResult::cycle_ends;
  }
  ctx.log.log("\n🔁 [服务恢复·补上回复] 为【" + contact + "】补上服务中断期间未回复的消息: \"" + owed + "\"");
  send_and_settle(ctx, view, contact, owed, *reply, reading);
  return DispatchResult::cycle_ends;
}

// No reply came for `text`: it is owed one, and the contact gets the fallback reply only
// if it is their first in this outage.
void answer_with_fallback(DaemonContext& ctx, const CycleView& view, const std::string& contact,
                          const std::string& text, const Reading& reading) {
  ServiceOutage& outage = ctx.state.service_outage;
  outage.owe(contact, text);
  if (outage.take_fallback(contact)) {
    send_and_settle(ctx, view, contact, text, kFallbackReply, reading);
    return;
  }
  ctx.log.log("⏳ [服务中断·稍后补上] 【" + contact + "】已收到过兜底回复，这条消息等服务恢复后再回复");
}

// A text met at the first look after a start or a quiet window that is older than the owner
// allows, by the newest time label above it (with none, it counts as old), is taken as seen
// and left unanswered.
bool left_as_stale(DaemonContext& ctx, const CycleView& view, const std::string& contact,
                   const std::vector<OcrLine>& history, const PendingMessages& pending) {
  const double minutes = view.settings.stale_after_minutes;
  if (minutes <= 0.0) return false;
  const double now = ctx.os.clock.now();
  const auto label = newest_time_label_above(history, view.layout, pending.bubbles.back().first_y, now);
  if (label && now - label->moment <= minutes * 60.0) return false;
  ctx.state.last_processed_signature[contact] = make_signature(contact, pending.text);
  forget_kept_reply(ctx, contact);
  ctx.state.service_outage.settle(contact);
  const std::string age = label ? "上方最新的时间是「" + label->text + "」" : "上方看不到时间标签";
  ctx.log.log("🕰️ [旧消息不回] 【" + contact + "】的待回复消息 \"" + pending.text + "\" " + age + "，早于 " +
              std::to_string(std::lround(minutes)) + " 分钟前：记为已读，不回复");
  return true;
}

}  // namespace

std::string make_signature(const std::string& contact, const std::string& joined_text) {
  // U+001F cannot come from a name read off the screen, so the pair stays unambiguous.
  return contact + '\x1f' + joined_text;
}

DispatchResult dispatch_reply(DaemonContext& ctx, const CycleView& view) {
  const std::string& contact = *view.current_active_target;
  // A title that only resembles the contact (a longer name, a look-alike) is someone else's
  // conversation: its text is not the contact's to answer.
  if (!view.active_right_title.empty() && !title_names_target(view.active_right_title, contact)) {
    say_title_mismatch(ctx, contact, view.active_right_title);
    return DispatchResult::nothing_pending;
  }
  ctx.state.repeated_lines.end(contact, RepeatKind::title_mismatch);
  if (taken_over(ctx, contact)) return DispatchResult::nothing_pending;
  // The first look at this conversation since the start or the last quiet window.
  const bool first_look = ctx.state.first_looks_done.insert(contact).second;
  const std::vector<OcrLine> history =
      view.chat_box.empty() ? view.lines : ocr_crop(ctx.ocr, view.frame, view.chat_box, view.layout.scale);
  const std::vector<ChatBubble> bubbles = parse_chat_bubbles_chromatic(history, view.frame, view.layout);
  Reading first{extract_pending_incoming_messages(bubbles), title_strip_pixels(view.frame, view.layout),
                !view.active_right_title.empty(), read_history(view.frame, view.layout)};
  ServiceOutage& outage = ctx.state.service_outage;
  const std::string* owed = outage.owed(contact);
  if (!has_pending(first.pending)) {
    return owed ? answer_owed_text(ctx, view, contact, bubbles, first) : DispatchResult::nothing_pending;
  }
  // The pending text is the one the outage left unanswered (no fallback shows after it).
  const bool owed_again = owed && *owed == first.pending.text;

  const auto recorded = ctx.state.last_processed_signature.find(contact);
  if (!owed_again && recorded != ctx.state.last_processed_signature.end() &&
      recorded->second == make_signature(contact, first.pending.text)) {
    return DispatchResult::nothing_pending;
  }
  if (first_look && left_as_stale(ctx, view, contact, history, first.pending)) return DispatchResult::nothing_pending;

  const auto kept = ctx.state.kept_replies.find(contact);
  if (kept != ctx.state.kept_replies.end() && ctx.os.clock.steady() - kept->second.kept_at > kKeptReplySeconds) {
    ctx.log.log("🗑️ [保留回复过期] 【" + contact + "】的保留回复已超过 10 分钟未能发出，丢弃，按当前消息重新生成");
    forget_kept_reply(ctx, contact);
  } else if (kept != ctx.state.kept_replies.end()) {
    if (kept->second.pending_text == first.pending.text) {
      const KeptReply reply = kept->second;
      ctx.state.repeated_lines.say(ctx.log, contact, RepeatKind::kept_reply, view.settings.prefix_in_use() + reply.reply,
                                   "\n♻️ [发送保留回复] 【" + contact + "】的待回复消息未变，发送先前保留的回复");
      // Refused again (a draft in the box, say): other conversations are not held up by it.
      const SendOutcome outcome = send_and_settle(ctx, view, contact, reply.pending_text, reply.reply, first);
      return outcome == SendOutcome::not_sent ? DispatchResult::nothing_pending : DispatchResult::cycle_ends;
    }
    forget_kept_reply(ctx, contact);
  }
  if (owed_again) return answer_owed_text(ctx, view, contact, bubbles, first);
  // While the outage's pause lasts, a contact who had the fallback waits with the newest text.
  if (outage.fallback_given(contact) && !outage.request_due(ctx.os.clock.steady())) {
    outage.owe(contact, first.pending.text);
    ctx.log.log("⏳ [服务中断·稍后补上] 【" + contact + "】的新消息 \"" + first.pending.text +
                "\" 等服务恢复后再回复");
    return DispatchResult::nothing_pending;
  }

  const std::string first_text = first.pending.text;
  const auto settled = settle_reread(ctx, view, contact, std::move(first));
  if (std::holds_alternative<OwnerAnswered>(settled)) {
    owner_took_over(ctx, view, contact, first_text);
    return DispatchResult::cycle_ends;
  }
  const Reading* reading = std::get_if<Reading>(&settled);
  if (reading == nullptr) return DispatchResult::cycle_ends;
  const PendingMessages& pending = reading->pending;
  ctx.log.log("\n📩 [当前会话锁定·连发聚合] 收到当前好友【" + contact + "】新消息(" +
              std::to_string(pending.bubbles.size()) + "条): \"" + pending.text + "\"");

  const std::optional<std::string> reply = generate_ai_reply(ctx, contact, pending.text);
  if (!reply) {
    answer_with_fallback(ctx, view, contact, pending.text, *reading);
    return DispatchResult::cycle_ends;
  }
  outage.settle(contact);
  if (reply->empty()) {
    ctx.log.log("🤖 [空回复] 大模型给【" + contact + "】的回复是空的，本条不回复");
    ctx.state.last_processed_signature[contact] = make_signature(contact, pending.text);
    return DispatchResult::cycle_ends;
  }
  send_and_settle(ctx, view, contact, pending.text, *reply, *reading);
  return DispatchResult::cycle_ends;
}

}  // namespace quelora
