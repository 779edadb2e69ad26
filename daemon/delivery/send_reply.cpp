#include "daemon/delivery/send_reply.h"

#include <cmath>
#include <optional>
#include <vector>

#include "clientwin/window_capture.h"
#include "common/unicode_text.h"
#include "daemon/delivery/input_primitives.h"
#include "daemon/delivery/outgoing_verify.h"
#include "daemon/ocr/ocr_passes.h"
#include "daemon/ocr/window_layout.h"
#include "daemon/reading/chat_pane.h"
#include "daemon/reading/name_match.h"
#include "daemon/reading/session_survey.h"

namespace quelora {

namespace {

constexpr int kSendAttempts = 2;

bool matches_target(std::string_view text, const std::string& target) {
  return is_name_matched_strict(text, {target}).matched;
}

bool in_session_list_band(const OcrLine& line, const WindowLayout& layout) {
  return lies_in_session_list(line, layout);
}

const OcrLine* find_target_row(const std::vector<OcrLine>& lines, const WindowLayout& layout,
                               const std::string& target) {
  for (const OcrLine& line : lines) {
    if (in_session_list_band(line, layout) && matches_target(trim_white_space(line.text), target)) return &line;
  }
  return nullptr;
}

// Leaves the target's conversation open, or reports that it cannot be found (the safety
// fuse: nothing may be typed into another person's conversation).
bool ensure_target_conversation(DaemonContext& ctx, platform::WindowHandle hwnd, const Image& frame,
                                const WindowLayout& layout, const std::vector<OcrLine>& lines,
                                const std::string& target) {
  const std::string title = extract_active_chat_title(lines, layout);
  if (!title.empty() && matches_target(title, target)) return true;

  ctx.log.log("⚠️ [发送前纠偏] 检测到窗口偏离（当前为【" + (title.empty() ? std::string("非目标") : title) +
              "】），正在重定向锁定【" + target + "】...");
  const OcrLine* row = find_target_row(lines, layout, target);
  if (row == nullptr) {
    ctx.log.log("🚫 [安全熔断] 未在列表中定位到目标【" + target + "】，放弃本次发送以防串发！");
    return false;
  }
  post_click_client_point(ctx.os, hwnd, std::trunc(0.16 * frame.width), std::trunc(row->center_y()));
  ctx.os.clock.sleep(0.1);
  ctx.log.log("🎯 [后台静默纠偏] 已重新切入【" + target + "】聊天视窗");
  return true;
}

// Puts the user's clipboard text back when the scope ends, whatever happened inside it.
class ClipboardRestore {
 public:
  explicit ClipboardRestore(platform::Platform& os) : os_(os), saved_(os.clipboard.text()) {}
  ~ClipboardRestore() {
    if (saved_) safe_clipboard_copy(os_, *saved_, 2, 0.02);
  }
  ClipboardRestore(const ClipboardRestore&) = delete;
  ClipboardRestore& operator=(const ClipboardRestore&) = delete;

 private:
  platform::Platform& os_;
  std::optional<std::string> saved_;
};

bool paste_until_verified(DaemonContext& ctx, platform::WindowHandle hwnd, const WindowLayout& layout,
                          const std::string& final_reply) {
  platform::Platform& os = ctx.os;
  const ClipboardRestore restore(os);
  const platform::WindowHandle user_orig_hwnd = os.windows.foreground_window();
  const int width = layout.total_w_px;
  const int height = layout.total_h_px;
  for (int attempt = 1; attempt <= kSendAttempts; ++attempt) {
    const std::string of = std::to_string(attempt) + "/" + std::to_string(kSendAttempts);
    post_click_client_point(os, hwnd, std::trunc(0.55 * width), std::trunc(height - 0.08 * height));
    os.clock.sleep(0.02);
    if (!safe_clipboard_copy(os, final_reply, 3, 0.03)) {
      ctx.log.log("⚠️ [剪贴板写入受阻(尝试 " + of + ")] 系统剪贴板正被其他程序独占，稍后重试...");
      os.clock.sleep(0.05);
      continue;
    }
    os.clock.sleep(0.02);
    inject_paste_and_enter(os, hwnd, user_orig_hwnd);
    if (verify_outgoing_bubble_success(os, hwnd, layout)) return true;
    ctx.log.log("⚠️ [发送闭环验收未通过(尝试 " + of + ")] 未检测到新绿底气泡，正在执行强力二次重试...");
    os.clock.sleep(0.1);
  }
  return false;
}

}  // namespace

bool send_reply_instant(DaemonContext& ctx, platform::WindowHandle hwnd, const std::string& target,
                        const std::string& final_reply) {
  const Capture capture = grab_wechat_window(ctx.os, hwnd);
  if (!capture.frame) {
    ctx.log.log("⚠️ [发送前核验失败] 无法获取微信画面，终止发送防误触");
    return false;
  }
  const Image& frame = *capture.frame;
  const WindowLayout layout = compute_wechat_layout(frame.width, frame.height);
  const std::vector<OcrLine> lines = ocr_frame(ctx.ocr, frame);
  if (!ensure_target_conversation(ctx, hwnd, frame, layout, lines, target)) return false;

  ctx.log.log("📤 正在回复【" + target + "】: " + final_reply);
  const bool sent = paste_until_verified(ctx, hwnd, layout, final_reply);
  ctx.log.log(sent ? "✅ [后台静默秒回成功] 已回复【" + target + "】！(物理鼠标 0 移动，窗口层级已锁定)"
                   : std::string("❌ [发送脱靶告警] 重试后仍未检测到绿底气泡！"));
  return sent;
}

}  // namespace quelora
