#include "daemon/delivery/owner_clipboard.h"

#include <cstddef>
#include <functional>

#include "common/one_line_text.h"

namespace quelora {

namespace {

// The owner's formats are held in memory only while one reply is sent; a larger
// clipboard (a huge picture, say) keeps the formats that fit and logs the rest.
constexpr std::size_t kSavedBytesCap = std::size_t{64} << 20;
constexpr int kAttempts = 3;
constexpr double kRetryDelay = 0.03;

// Runs `step` until it succeeds, at most kAttempts times, pausing between attempts.
bool retried(platform::Clock& clock, const std::function<bool()>& step) {
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (step()) return true;
    if (attempt < kAttempts) clock.sleep(kRetryDelay);
  }
  return false;
}

std::string describe(const platform::SkippedClipboardFormat& skipped) {
  using Reason = platform::SkippedClipboardFormat::Reason;
  // Other programs name their formats: a line break in a name must not start a log line.
  const std::string name = one_line_text(skipped.name);
  switch (skipped.reason) {
    case Reason::handle_data:
      return name + "(句柄格式)";
    case Reason::over_size_cap:
      return name + "(" + std::to_string(skipped.size) + " 字节，超出 64 MiB 上限)";
    case Reason::unreadable:
      return name + "(无法读取)";
  }
  return name;
}

void log_skipped(RunLog& log, const platform::ClipboardSnapshot& snapshot) {
  if (snapshot.skipped.empty()) return;
  std::string names;
  for (const platform::SkippedClipboardFormat& skipped : snapshot.skipped) {
    names += (names.empty() ? "" : "、") + describe(skipped);
  }
  log.log("📋 [剪贴板保存] 以下格式未保存，发送后不会恢复: " + names);
}

}  // namespace

OwnerClipboard::~OwnerClipboard() { restore(); }

bool OwnerClipboard::save_owners_content() {
  platform::Clipboard& clipboard = ctx_.os.clipboard;
  std::optional<platform::ClipboardSnapshot> snapshot;
  retried(ctx_.os.clock, [&] {
    snapshot = clipboard.snapshot(kSavedBytesCap);
    return snapshot.has_value();
  });
  if (!snapshot) {
    ctx_.log.log("⚠️ [剪贴板保存失败] 剪贴板正被其他程序独占，无法保存主人的剪贴板内容，本次不写入回复");
    return false;
  }
  log_skipped(ctx_.log, *snapshot);
  saved_ = std::move(snapshot);
  return true;
}

bool OwnerClipboard::put_reply(const std::string& utf8) {
  platform::Clipboard& clipboard = ctx_.os.clipboard;
  // The owner may have copied something since our last put: that is what goes back.
  const bool ours_on_top = reply_sequence_ && clipboard.sequence_number() == *reply_sequence_;
  if (!ours_on_top && !save_owners_content()) return false;
  return retried(ctx_.os.clock, [&] {
    const std::uint32_t before = clipboard.sequence_number();
    const bool placed = clipboard.set_private_text(utf8);
    const std::uint32_t after = clipboard.sequence_number();
    // A write that changed the clipboard, even one reported as failed, owes the owner a restore.
    if (after != before) reply_sequence_ = after;
    return placed;
  });
}

void OwnerClipboard::restore() {
  if (!reply_sequence_) return;
  platform::Clipboard& clipboard = ctx_.os.clipboard;
  const bool changed_since = clipboard.sequence_number() != *reply_sequence_;
  reply_sequence_.reset();
  if (changed_since) {
    ctx_.log.log("📋 [剪贴板] 发送期间剪贴板已有新内容，保留新内容，不再恢复旧内容");
    return;
  }
  if (!retried(ctx_.os.clock, [&] { return clipboard.restore(*saved_); })) {
    ctx_.log.log("⚠️ [剪贴板恢复失败] 剪贴板正被其他程序独占，主人的剪贴板内容未能恢复");
  }
}

}  // namespace quelora
