// The owner's clipboard around a reply on the simulated clipboard: every memory format
// comes back byte for byte, handle formats and an oversized one are logged, the reply
// carries the history and cloud marks, and a busy clipboard or a newer copy of the owner's
// is never overwritten.
#include "daemon/delivery/owner_clipboard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "platform/portable/clipboard_formats.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/offline_doubles.h"
#include "tests/support/temp_dir.h"

namespace quelora {
namespace {

namespace cf = platform::clipboard_format;
using platform::ClipboardFormat;

constexpr std::uint32_t kHtmlFormat = 0xC101;
constexpr std::uint32_t kAppFormat = 0xC102;

class OwnerClipboardTest : public ::testing::Test {
 protected:
  TempDir dir;
  platform::sim::SimDesktop desktop;
  platform::sim::SimClipboard& clipboard = desktop.clipboard;
  NoHttp http;
  NoOcr ocr;
  platform::Platform os = desktop.platform(http);
  RunLog log{dir.path() / "run.log", desktop.clock};
  DaemonContext ctx{os, ocr, log, shared_files_in(dir.path()), {}};

  // A picture with its HTML, a file list, an application's own format, and the handles
  // the system derives from the picture.
  void copy_owner_content() {
    clipboard.put("主人的密码 p@ss\r\n");
    clipboard.put_format({cf::dib, "CF_DIB", std::string("\x28\0\0\0\x02\0\0\0", 8) + std::string(16, '\xAB')});
    clipboard.put_format({cf::file_drop, "CF_HDROP", std::string("\x14\0\0\0C:\\a.png\0\0", 14)});
    clipboard.put_format({kHtmlFormat, "HTML Format", "Version:0.9\r\n<b>x</b>"});
    clipboard.put_format({kAppFormat, "AppPrivate", std::string("\0\1\2\3", 4)});
  // A handle format whose name, chosen by another program, holds a line break.
  clipboard.put_format({0x0200, "Evil\n[2026-12-15 08:00:00] 🔒 锁屏", "handle"});
    clipboard.put_format({cf::bitmap, "CF_BITMAP", "handle"});
    clipboard.put_format({cf::enhanced_metafile, "CF_ENHMETAFILE", "handle"});
  }

  std::map<std::uint32_t, ClipboardFormat> memory_formats() const {
    std::map<std::uint32_t, ClipboardFormat> kept = clipboard.formats();
    std::erase_if(kept, [](const auto& entry) { return !platform::is_memory_clipboard_format(entry.first); });
    return kept;
  }

  std::string logged() const {
    std::ifstream in(dir.path() / "run.log", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(OwnerClipboardTest, EveryMemoryFormatComesBackAndTheReplyCarriesTheMarks) {
  copy_owner_content();
  const auto owner = memory_formats();
  {
    OwnerClipboard borrowed(ctx);
    ASSERT_TRUE(borrowed.put_reply("好的，马上到"));
    EXPECT_NE(logged().find("CF_BITMAP(句柄格式)、CF_ENHMETAFILE(句柄格式)"), std::string::npos) << logged();
    EXPECT_NE(logged().find("Evil [2026-12-15 08:00:00] 🔒 锁屏(句柄格式)"), std::string::npos) << "kept on one line";

    std::map<std::string, std::string> on_clipboard;
    for (const auto& [id, format] : clipboard.formats()) on_clipboard[format.name] = format.bytes;
    const std::string zero(4, '\0');
    EXPECT_EQ(on_clipboard, (std::map<std::string, std::string>{{"CF_UNICODETEXT", "好的，马上到"},
                                                                {"ExcludeClipboardContentFromMonitorProcessing", zero},
                                                                {"CanIncludeInClipboardHistory", zero},
                                                                {"CanUploadToCloudClipboard", zero}}));

    borrowed.restore();
    EXPECT_EQ(clipboard.formats(), owner) << "memory formats byte for byte; the derived handles are gone";
    const int writes = clipboard.write_attempts();
    borrowed.restore();
    EXPECT_EQ(clipboard.write_attempts(), writes) << "a second restore does nothing";
  }
  EXPECT_EQ(clipboard.formats(), owner) << "nor does the destructor after a restore";
}

TEST_F(OwnerClipboardTest, TheDestructorRestoresAndAnEmptyClipboardStaysEmpty) {
  clipboard.put(std::nullopt);
  {
    OwnerClipboard borrowed(ctx);
    ASSERT_TRUE(borrowed.put_reply("回复"));
  }
  EXPECT_TRUE(clipboard.formats().empty()) << "the reply is not left behind";
}

TEST_F(OwnerClipboardTest, ANewerCopyOfTheOwnersIsKept) {
  copy_owner_content();
  OwnerClipboard borrowed(ctx);
  ASSERT_TRUE(borrowed.put_reply("回复"));
  clipboard.put("刚复制的新内容");
  borrowed.restore();
  EXPECT_EQ(clipboard.contents(), "刚复制的新内容");
  EXPECT_NE(logged().find("保留新内容"), std::string::npos);
}

// The owner copies while a send is under way: before our first put, and between two
// attempts' puts. What goes back is the owner's latest copy each time.
TEST_F(OwnerClipboardTest, TheOwnersLatestCopyIsWhatGoesBack) {
  clipboard.put("旧内容");
  OwnerClipboard borrowed(ctx);
  clipboard.put("等待期间复制的");  // during the quiet wait, before anything was put
  ASSERT_TRUE(borrowed.put_reply("回复"));
  clipboard.put("两次尝试之间复制的");
  ASSERT_TRUE(borrowed.put_reply("回复"));
  borrowed.restore();
  EXPECT_EQ(clipboard.contents(), "两次尝试之间复制的");

  OwnerClipboard again(ctx);
  ASSERT_TRUE(again.put_reply("回复"));
  ASSERT_TRUE(again.put_reply("回复"));  // nothing copied in between: our reply is not saved as the owner's
  again.restore();
  EXPECT_EQ(clipboard.contents(), "两次尝试之间复制的");
}

TEST_F(OwnerClipboardTest, AFormatPastTheCapIsLoggedWithItsSizeAndTheRestComesBack) {
  constexpr std::size_t kCap = std::size_t{64} << 20;
  clipboard.put("文字");
  clipboard.put_format({kAppFormat, "HugePicture", std::string(kCap, 'x')});
  OwnerClipboard borrowed(ctx);
  ASSERT_TRUE(borrowed.put_reply("回复"));
  EXPECT_NE(logged().find("HugePicture(" + std::to_string(kCap) + " 字节，超出 64 MiB 上限)"), std::string::npos)
      << "the text's bytes and the picture's together pass the cap";
  borrowed.restore();
  ASSERT_EQ(clipboard.formats().size(), 1u);
  EXPECT_EQ(clipboard.contents(), "文字");
}

// Another program holding the clipboard open: reads and writes are retried three times,
// and nothing is written when the owner's content could not be saved first.
TEST_F(OwnerClipboardTest, ABusyClipboardIsRetriedAndTheOwnersContentNeverLost) {
  struct Case {
    int unreadable;
    int busy_put;
    int busy_restore;
    bool put;
    int write_attempts;  // the reply's and the restore's
    std::optional<std::string> left;
  };
  const Case cases[] = {
      {2, 2, 0, true, 3 + 1, "主人"},  // third read and third write go through
      {3, 0, 0, false, 0, "主人"},     // never saved: never overwritten
      {0, 3, 0, false, 3, "主人"},     // the reply never went on: nothing to restore
      {0, 0, 3, true, 1 + 3, "回复"},  // the restore stays refused
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.unreadable) + "/" + std::to_string(c.busy_put);
    clipboard = platform::sim::SimClipboard{};
    clipboard.put("主人");
    clipboard.make_unreadable(c.unreadable);
    {
      OwnerClipboard borrowed(ctx);
      clipboard.make_busy(c.busy_put);
      EXPECT_EQ(borrowed.put_reply("回复"), c.put) << name;
      clipboard.make_busy(c.busy_restore);
    }
    EXPECT_EQ(clipboard.write_attempts(), c.write_attempts) << name;
    EXPECT_EQ(clipboard.contents(), c.left) << name;
  }
  EXPECT_NE(logged().find("无法保存主人的剪贴板内容"), std::string::npos);
  EXPECT_NE(logged().find("主人的剪贴板内容未能恢复"), std::string::npos);
}

}  // namespace
}  // namespace quelora
