#include "daemon/delivery/send_reply.h"

#include <cmath>
#include <optional>
#include <vector>

#include "clientwin/window_capture.h"
#include "common/client_state_lines.h"
#include "common/unicode_text.h"
#include "daemon/delivery/input_box_check.h"
#include "daemon/delivery/input_primitives.h"
#include "daemon/delivery/outgoing_verify.h"
#include "daemon/delivery/owner_clipboard.h"
#include "daemon/delivery/owner_presence.h"
#include "daemon/delivery/title_strip_proof.h"
#include "daemon/ocr/ocr_passes.h"
#include "daemon/ocr/window_layout.h"
#include "daemon/reading/chat_pane.h"
#include "daemon/reading/name_match.h"
#include "daemon/reading/session_survey.h"

namespace quelora {

namespace {

constexpr int kSendAttempts = 2;
// Captures after Ctrl+V until the pasted text shows in the input box, and the pause between them.
constexpr int kPasteLooks = 3;
constexpr double kPasteLookPause = 0.05;
// Looks for a paste or an Enter the client handles late, behind other input, and the pause
// between them: about two seconds in all.
constexpr int kLateInputLooks = 8;
constexpr double kLateInputPause = 0.25;
// The first look for the new bubble after Enter; the second follows kLateBubbleWait later.
constexpr double kFirstBubbleLook = 0.22;

bool matches_target(std::string_view text, const std::string& target) {
  return is_name_matched_strict(text, {target}).matched;
}

const OcrLine* find_target_row(const std::vector<OcrLine>& lines, const WindowLayout& layout,
                               const std::string& target) {
  for (const OcrLine& line : lines) {
    if (lies_in_session_list(line, layout) && matches_target(trim_white_space(line.text), target)) return &line;
  }
  return nullptr;
}

// What the send needs the frame to show and it does not: the header's bottom line (the
// title strip and the history start there) and the input area (the box checks and the
// history's end); nothing when both were found.
const char* unmeasured_send_region(const WindowLayout& layout) {
  if (!layout.input.found) return "输入框（分隔线或输入框边框）";
  if (!layout.header_found) return "标题栏下边线";
  return nullptr;
}

std::string shown_title(const std::string& title) { return title.empty() ? std::string("非目标") : title; }

// A refusal that a kept reply meets again every cycle is said once while it stays the same
// (`obstacle`).
void say_refusal(DaemonContext& ctx, const std::string& target, const std::string& obstacle, const std::string& line) {
  ctx.state.repeated_lines.say(ctx.log, target, RepeatKind::send_refusal, obstacle, line);
}

// A frame of the client, or nothing.
std::optional<Image> capture_frame(platform::Platform& os, platform::WindowHandle hwnd) {
  Capture capture = grab_wechat_window(os, hwnd);
  return std::move(capture.frame);
}

// Leaves the target's conversation open and returns the title strip that proves it, or
// nothing when it cannot be proven (the safety fuse: nothing may be typed into another
// person's conversation). A re-targeting click is proven by reading the strip afterwards.
std::optional<Image> ensure_target_conversation(DaemonContext& ctx, platform::WindowHandle hwnd, const Image& frame,
                                                const WindowLayout& layout, const Image& decided_strip,
                                                const std::string& target) {
  const StripProof proof = prove_title_strip(ctx.ocr, frame, layout, decided_strip, target);
  if (proof.holds) return title_strip_pixels(frame, layout);

  const std::string obstacle = "偏离:" + proof.title;
  say_refusal(ctx, target, obstacle,
              "⚠️ [发送前纠偏] 检测到窗口偏离（当前为【" + shown_title(proof.title) + "】），正在重定向锁定【" + target +
                  "】...");
  const std::vector<OcrLine> lines = ocr_frame(ctx.ocr, frame, layout.scale);
  const OcrLine* row = find_target_row(lines, layout, target);
  if (row == nullptr) {
    say_refusal(ctx, target, obstacle, "🚫 [安全熔断] 未在列表中定位到目标【" + target + "】，放弃本次发送以防串发！");
    return std::nullopt;
  }
  post_click_client_point(ctx.os, hwnd, session_row_click_x(layout), std::trunc(row->center_y()));
  ctx.os.clock.sleep(0.1);
  const std::optional<Image> after = capture_frame(ctx.os, hwnd);
  const bool same_size = after && after->width == frame.width && after->height == frame.height;
  const StripProof clicked = same_size ? read_title_strip(ctx.ocr, *after, layout, target) : StripProof{};
  if (!clicked.holds) {
    say_refusal(ctx, target, obstacle,
                "🚫 [纠偏核验未通过] 点击后打开的是【" + shown_title(clicked.title) + "】而不是【" + target +
                    "】，放弃本次发送以防串发！");
    return std::nullopt;
  }
  ctx.log.log("🎯 [后台静默纠偏] 已重新切入【" + target + "】聊天视窗");
  return title_strip_pixels(*after, layout);
}

// Which text the input box must show for a send's proof.
enum class BoxMustHold { nothing, our_unsent_reply };

// What the keys of one attempt came to.
enum class Keys { entered, stopped, nothing_pasted };

// One send's attempts and what they did.
class SendAttempts {
 public:
  SendAttempts(DaemonContext& ctx, platform::WindowHandle hwnd, const WindowLayout& layout, const std::string& target,
               const std::string& final_reply, Image proven_strip, const OwnerPresenceSettings& presence,
               const std::optional<HistoryView>& decided_history)
      : ctx_(ctx),
        os_(ctx.os),
        hwnd_(hwnd),
        layout_(layout),
        target_(target),
        reply_(final_reply),
        strip_(std::move(proven_strip)),
        presence_(presence),
        decided_history_(decided_history),
        clipboard_(ctx) {}

  SendOutcome run() {
    for (int attempt = 1; attempt <= kSendAttempts && !done_; ++attempt) {
      of_ = std::to_string(attempt) + "/" + std::to_string(kSendAttempts);
      attempt_once();
    }
    give_clipboard_back();
    if (verified_) return SendOutcome::verified;
    if (owner_answered_) return SendOutcome::owner_answered;
    if (reached_other_) return SendOutcome::may_have_gone;
    if (entered_ && !still_in_box_) return SendOutcome::unconfirmed;
    return SendOutcome::not_sent;
  }

  // The conversation the reply may have reached instead of the target's (after may_have_gone).
  const std::string& reached() const { return reached_title_; }

 private:
  void attempt_once() {
    if (!may_act(wait_for_owner_quiet(ctx_, presence_, "回复【" + target_ + "】"))) {
      done_ = true;
      return;
    }
    // Looked at before anything is touched: a draft in the box or the owner's own answer
    // means no click into the box and no clipboard write at all.
    const std::optional<Image> look = capture_frame(os_, hwnd_);
    if (!look) {
      ctx_.log.log("⚠️ [发送前核验失败] 无法获取微信画面，终止发送防误触");
      done_ = true;
      return;
    }
    // Another conversation's history says nothing of the owner answering the target: the
    // proofs below find that conversation out.
    if (same_pixels(title_strip_pixels(*look, layout_), strip_) && owner_answered_since_decision(*look)) {
      done_ = true;
      return;
    }
    if (input_box_has_text(*look, layout_)) {
      if (holds_our_unsent_reply(*look)) {
        complete_with_enter();
      } else {
        say_box_holds_text(*look);
        done_ = true;
      }
      return;
    }
    const Rect box = input_text_area(layout_).above_button;
    post_click_client_point(os_, hwnd_, (box.left + box.right) / 2, (box.top + box.bottom) / 2);
    os_.clock.sleep(0.02);
    if (!clipboard_.put_reply(reply_)) {
      say_refusal(ctx_, target_, "剪贴板", "⚠️ [剪贴板写入受阻(尝试 " + of_ + ")] 系统剪贴板正被其他程序独占，稍后重试...");
      os_.clock.sleep(0.05);
      return;
    }
    // Looked at again after the click: a client may show a draft only once its box has focus.
    const std::optional<HistoryView> before = prove_conversation(BoxMustHold::nothing);
    if (!before || !owner_still_away()) {
      done_ = true;
      return;
    }
    press_keys(*before, true);
  }

  // Our own reply, pasted earlier into this very conversation, is still in the box: after
  // fresh proofs Enter alone sends it, and nothing is pasted on top of it.
  void complete_with_enter() {
    ctx_.log.log("♻️ [补按回车(尝试 " + of_ + ")] 【" + target_ + "】的输入框里正是先前粘贴未发出的回复，核验后只按回车");
    const std::optional<HistoryView> before = prove_conversation(BoxMustHold::our_unsent_reply);
    if (!before || !owner_still_away()) {
      done_ = true;
      return;
    }
    press_keys(*before, false);
  }

  // The proofs took a moment: the owner may have come back to keyboard or mouse meanwhile.
  bool owner_still_away() {
    if (owner_quiet_now(ctx_, presence_)) return true;
    ctx_.log.log("⏸️ [让行主人(尝试 " + of_ + ")] 核验期间主人用了键盘鼠标，本次不按任何键：【" + target_ +
                 "】的回复稍后再发");
    return false;
  }

  // The keys, with the client in the foreground from just before Ctrl+V (or the lone Enter)
  // to just after Enter: the owner's own keys go to the owner's window the rest of the time.
  void press_keys(const HistoryView& before, bool paste) {
    const double taken_at = os_.clock.steady();
    ClientForeground foreground(os_, hwnd_);
    Keys keys = Keys::stopped;
    if (!foreground.held()) {
      say_refusal(ctx_, target_, "前台", "⚠️ [前台切换被拒(尝试 " + of_ + ")] 微信未能成为前台窗口，本次不按任何键");
    } else {
      keys = paste ? paste_then_enter(foreground, taken_at) : enter_after(foreground, taken_at);
    }
    if (!foreground.give_back()) {
      ctx_.log.log("⚠️ [前台归还被拒] 未能把前台交还给主人原来的窗口，请手动切回");
    }
    if (keys == Keys::nothing_pasted) {
      // A client behind on its input handles the paste later, our text still on the
      // clipboard: the next attempt then completes it with Enter alone, never a second paste.
      const std::optional<Image> late = look_for_pasted_text(kLateInputLooks, kLateInputPause);
      if (late) remember_pasted(*late, taken_at);
    } else if (keys == Keys::entered) {
      verify(before);
    }
  }

  // `taken_at`: when the foreground was taken; input of the owner's since then went to the client.
  Keys paste_then_enter(const ClientForeground& foreground, double taken_at) {
    last_paste_ = os_.clock.steady();
    {
      OwnKeystrokes own(ctx_);
      press_paste(os_, [&](std::uint8_t key, bool up) { own.key(key, up); });
    }
    const std::optional<Image> pasted = look_for_pasted_text(kPasteLooks, kPasteLookPause);
    if (!pasted) {
      ctx_.log.log("⚠️ [发送闭环验收未通过(尝试 " + of_ + ")] 未检测到新绿底气泡，正在执行强力二次重试...");
      return Keys::nothing_pasted;
    }
    done_ = true;
    const bool same_conversation = remember_pasted(*pasted, taken_at);
    if (!same_conversation || !foreground.held()) {
      ctx_.log.log("🚫 [粘贴后会话已变] 粘贴后标题栏变化或微信失去前台，未按回车：【" + target_ +
                   "】本次未回复，回复文字作为未发送草稿留在当前输入框里");
      return Keys::stopped;
    }
    // An answer from the owner's phone shows without any input on this PC.
    if (owner_answered_since_decision(*pasted)) return Keys::stopped;
    return enter_after(foreground, taken_at);
  }

  // Enter, unless the owner touched keyboard or mouse since `since`: those keys went into
  // this box too, and Enter would send them.
  Keys enter_after(const ClientForeground& foreground, double since) {
    done_ = true;
    if (owner_input_since(ctx_, since) || !foreground.held()) {
      ctx_.log.log("🚫 [主人正在操作] 粘贴后主人用了键盘鼠标，未按回车：【" + target_ +
                   "】本次未回复，回复文字作为未发送草稿留在当前输入框里");
      return Keys::stopped;
    }
    {
      OwnKeystrokes own(ctx_);
      press_enter(os_, [&](std::uint8_t key, bool up) { own.key(key, up); });
    }
    entered_ = true;
    return Keys::entered;
  }

  // The proof capture: the input box holds what it must and the title strip still shows
  // the target. The history as it is then, or nothing when the attempts must end.
  std::optional<HistoryView> prove_conversation(BoxMustHold box) {
    const std::optional<Image> frame = capture_frame(os_, hwnd_);
    if (!frame) {
      ctx_.log.log("⚠️ [发送前核验失败] 无法获取微信画面，终止发送防误触");
      return std::nullopt;
    }
    const bool box_as_expected =
        box == BoxMustHold::nothing ? !input_box_has_text(*frame, layout_) : holds_our_unsent_reply(*frame);
    if (!box_as_expected) {
      say_box_holds_text(*frame);
      return std::nullopt;
    }
    const StripProof proof = prove_title_strip(ctx_.ocr, *frame, layout_, strip_, target_);
    if (!proof.holds) {
      say_refusal(ctx_, target_, "标题:" + proof.title,
                  "🚫 [标题核验未通过(尝试 " + of_ + ")] 当前会话为【" + shown_title(proof.title) + "】而不是【" + target_ +
                      "】，放弃本次发送以防串发！");
      return std::nullopt;
    }
    if (!proof.identical) strip_ = title_strip_pixels(*frame, layout_);
    if (owner_answered_since_decision(*frame)) return std::nullopt;
    return read_history(*frame, layout_);
  }

  // The box shows exactly the text this reply left when it was pasted into this
  // conversation and not sent.
  bool holds_our_unsent_reply(const Image& frame) const {
    const std::optional<OwnLeftover>& ours = ctx_.state.own_leftover;
    return ours && ours->contact == target_ && ours->text == reply_ &&
           same_input_ink(input_box_ink(frame, layout_), ours->ink);
  }

  // Says that the input box holds text: the owner's draft, or our own text that an earlier
  // Enter did not send.
  void say_box_holds_text(const Image& frame) {
    const std::optional<OwnLeftover>& ours = ctx_.state.own_leftover;
    const bool own_leftover = ours && same_input_ink(input_box_ink(frame, layout_), ours->ink);
    const std::string whose = own_leftover ? "是我们先前未发出的回复" : "不是我们留下的，可能是主人的草稿，不碰它";
    say_refusal(ctx_, target_, "输入框:" + whose,
                "⚠️ [输入框非空(尝试 " + of_ + ")] 输入框里已有文字（" + whose + "），不粘贴：【" + target_ +
                    "】本次未回复，回复保留稍后再试");
  }

  // True, and said, when an own bubble is new since the decision. No Enter of ours has
  // reached this conversation since then, so it is the owner's, typed here or on the phone.
  bool owner_answered_since_decision(const Image& frame) {
    if (!decided_history_ || !shows_new_outgoing_bubble(*decided_history_, read_history(frame, layout_))) return false;
    owner_answered_ = true;
    return true;
  }

  // Our text shows in the box of `pasted`. Only text left in the proven conversation may
  // later be sent with Enter alone, and only when nothing of the owner's can have joined it
  // since `taken_at`. Whether the strip still shows the target.
  bool remember_pasted(const Image& pasted, double taken_at) {
    const bool same_conversation = same_pixels(title_strip_pixels(pasted, layout_), strip_);
    if (owner_input_since(ctx_, taken_at)) {
      ctx_.state.own_leftover.reset();
    } else {
      ctx_.state.own_leftover =
          OwnLeftover{same_conversation ? target_ : std::string(), reply_, input_box_ink(pasted, layout_)};
    }
    return same_conversation;
  }

  // The capture that shows the pasted text in the input box, from `looks` captures `pause`
  // apart; nothing when it never shows.
  std::optional<Image> look_for_pasted_text(int looks, double pause) {
    for (int look = 1; look <= looks; ++look) {
      std::optional<Image> frame = capture_frame(os_, hwnd_);
      if (frame && frame->width == layout_.total_w_px && frame->height == layout_.total_h_px &&
          input_box_has_text(*frame, layout_)) {
        return frame;
      }
      if (look < looks) os_.clock.sleep(pause);
    }
    return std::nullopt;
  }

  // After Enter: the new bubble, looked for twice, then whether our text is still in the
  // box, and the bubble once more if it emptied late. A box that emptied took the Enter, so
  // the reply is never pasted again, seen or not.
  void verify(const HistoryView& before) {
    for (const double wait : {kFirstBubbleLook, kLateBubbleWait}) {
      VerifyLook look = look_for_outgoing_bubble(os_, hwnd_, layout_, before, strip_, wait);
      if (look.result == BubbleLook::other_conversation) {
        if (!still_the_target(*look.frame)) return;
        look.result = shows_new_outgoing_bubble(before, read_history(*look.frame, layout_)) ? BubbleLook::new_bubble
                                                                                             : BubbleLook::no_new_bubble;
      }
      if (look.result == BubbleLook::new_bubble && !shows_our_reply(*look.frame)) {
        look.result = BubbleLook::no_new_bubble;
      }
      if (look.result == BubbleLook::new_bubble) {
        verified_ = true;
        ctx_.state.own_leftover.reset();
        return;
      }
    }
    // A client behind on its input handles Enter later: the box is watched until it empties,
    // and nothing else is clicked meanwhile, or that Enter would send the box elsewhere.
    std::optional<Image> frame;
    for (int look = 1; look <= kLateInputLooks; ++look) {
      frame = capture_frame(os_, hwnd_);
      if (!frame || !input_box_has_text(*frame, layout_)) break;
      if (look < kLateInputLooks) os_.clock.sleep(kLateInputPause);
    }
    if (!frame) return;
    if (!same_pixels(title_strip_pixels(*frame, layout_), strip_) && !still_the_target(*frame)) return;
    if (input_box_has_text(*frame, layout_)) {
      still_in_box_ = true;
      ctx_.log.log("⚠️ [发送闭环验收未通过(尝试 " + of_ + ")] 回车后 3 秒文字仍在输入框里，不再粘贴：【" + target_ +
                   "】本次未回复，回复文字留在其输入框里");
      // A client set to send with Ctrl+Enter takes Enter as a line break: no send of ours
      // can go out until the owner changes that setting.
      ctx_.log.log_state(LogState::send_key, kClientCtrlEnterSends.line);
    } else if (shows_new_outgoing_bubble(before, read_history(*frame, layout_)) && shows_our_reply(*frame)) {
      verified_ = true;
      ctx_.state.own_leftover.reset();
    }
  }

  // The lowest own bubble reads as our reply: a green bubble the owner sent from the phone
  // at the same moment is not ours.
  bool shows_our_reply(const Image& frame) {
    const Rect chat = chat_crop_box(frame.width, frame.height, layout_);
    const std::vector<ChatBubble> bubbles =
        parse_chat_bubbles_chromatic(ocr_crop(ctx_.ocr, frame, chat, layout_.scale), frame, layout_);
    for (auto bubble = bubbles.rbegin(); bubble != bubbles.rend(); ++bubble) {
      if (!bubble->is_incoming) return reads_as_sent(bubble->text, reply_);
    }
    return false;
  }

  // A strip that changed after Enter: still the target's (its pixels moved for another
  // reason), or the reply may have gone to the conversation it shows now, which is said.
  bool still_the_target(const Image& frame) {
    const StripProof proof = read_title_strip(ctx_.ocr, frame, layout_, target_);
    if (proof.holds) {
      strip_ = title_strip_pixels(frame, layout_);
      return true;
    }
    reached_title_ = proof.title.empty() ? std::string("其他会话") : proof.title;
    reached_other_ = true;
    return false;
  }

  void give_clipboard_back() {
    if (last_paste_ && !verified_) {
      const double hold_until = *last_paste_ + kClipboardHoldAfterPaste;
      if (os_.clock.steady() < hold_until) os_.clock.sleep(hold_until - os_.clock.steady());
    }
    clipboard_.restore();
  }

  DaemonContext& ctx_;
  platform::Platform& os_;
  platform::WindowHandle hwnd_;
  const WindowLayout& layout_;
  const std::string& target_;
  const std::string& reply_;
  Image strip_;  // the title strip last proven to show the target
  const OwnerPresenceSettings& presence_;
  const std::optional<HistoryView>& decided_history_;
  OwnerClipboard clipboard_;
  std::string of_;
  bool done_ = false;
  bool entered_ = false;       // Enter was pressed
  bool verified_ = false;      // and the new bubble was seen
  bool still_in_box_ = false;  // and our text was still in the box afterwards
  bool owner_answered_ = false;
  bool reached_other_ = false;  // after Enter the strip showed another conversation
  std::string reached_title_;   // which one, as read
  std::optional<double> last_paste_;  // when the last Ctrl+V was pressed
};

}  // namespace

std::string owner_answered_line(const std::string& name) {
  return "⏸️ [主人接管] 主人已亲自回复【" + name + "】，本条不再代回";
}

std::string may_have_gone_line(const std::string& reached) {
  return "⚠️ 回复可能误发到【" + reached + "】，请在两分钟内撤回";
}

SendOutcome send_reply_instant(DaemonContext& ctx, platform::WindowHandle hwnd, const std::string& target,
                               const std::string& final_reply, const Image& decided_strip,
                               const std::optional<HistoryView>& decided_history) {
  // Before the first capture, so that nothing read for the send is older than the wait.
  const OwnerPresenceSettings presence = read_owner_presence_settings(ctx);
  if (!may_act(wait_for_owner_quiet(ctx, presence, "回复【" + target + "】"))) return SendOutcome::not_sent;
  const std::optional<Image> frame = capture_frame(ctx.os, hwnd);
  if (!frame) {
    ctx.log.log("⚠️ [发送前核验失败] 无法获取微信画面，终止发送防误触");
    return SendOutcome::not_sent;
  }
  const WindowLayout layout = measure_wechat_layout(*frame);
  if (const char* missing = unmeasured_send_region(layout)) {
    say_refusal(ctx, target, missing,
                std::string("🚫 [界面未识别] 画面中未找到") + missing + "，不点击也不粘贴：【" + target +
                    "】本次未回复，回复保留稍后再试");
    return SendOutcome::not_sent;
  }
  std::optional<Image> strip = ensure_target_conversation(ctx, hwnd, *frame, layout, decided_strip, target);
  if (!strip) return SendOutcome::not_sent;

  // A reply kept and tried again every cycle is announced once, and so is its failure.
  RepeatGuard& repeated = ctx.state.repeated_lines;
  repeated.say(ctx.log, target, RepeatKind::kept_reply, final_reply, "📤 正在回复【" + target + "】: " + final_reply);
  SendAttempts attempts(ctx, hwnd, layout, target, final_reply, std::move(*strip), presence, decided_history);
  const SendOutcome outcome = attempts.run();
  switch (outcome) {
    case SendOutcome::verified:
      ctx.log.log("✅ [后台静默秒回成功] 已回复【" + target + "】！(物理鼠标 0 移动，窗口层级已锁定)");
      ctx.log.end_state(LogState::send_key, kClientEnterSendsLine);
      break;
    case SendOutcome::not_sent:
      repeated.say(ctx.log, target, RepeatKind::kept_reply, final_reply,
                   "❌ [未发出] 【" + target + "】的回复没有发出（未按回车，或回车后文字仍在输入框里），回复保留稍后再试");
      break;
    case SendOutcome::unconfirmed:
      ctx.log.log("❓ [已发送，未确认] 已按回车、输入框已清空，但未见【" + target + "】的新绿底气泡；不再重发以免重复");
      break;
    case SendOutcome::may_have_gone:
      ctx.log.log(may_have_gone_line(attempts.reached()));
      break;
    case SendOutcome::owner_answered:
      break;  // said by the caller, which knows whether the contact is paused too
  }
  return outcome;
}

}  // namespace quelora
