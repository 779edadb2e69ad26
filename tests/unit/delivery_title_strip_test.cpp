// The title strip proves the open conversation by its pixels, and reads the strip alone
// only when they moved.
#include <gtest/gtest.h>

#include "daemon/delivery/title_strip_proof.h"
#include "daemon/reading/chat_pane.h"
#include "platform/sim/sim_chat_client.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/fake_ocr.h"

namespace quelora {
namespace {

using platform::sim::SimChatClient;

// Member order matters here: hwnd is initialised from desktop and client, and ocr from desktop and
// hwnd, so each must be declared after what it uses.
struct TitleStripTest : ::testing::Test {
  platform::sim::SimDesktop desktop;
  SimChatClient client;
  platform::WindowHandle hwnd = desktop.add_chat_client(client, 3, {0, 0, 1100, 750});
  testing::FakeOcrEngine ocr{desktop, hwnd};
  WindowLayout layout;

  void SetUp() override {
    for (const char* name : {"张三", "李四", "张三的家人群(8)"}) client.add_contact(name);
    layout = measure_wechat_layout(frame());
    // The rule captures this and works out the strip from layout each time it is called, so a test
    // that changed layout would move the strip too.
    ocr.set_strip_rule([this](int, int) { return title_strip(layout); });
  }
  // Paints afresh on each call, so a conversation opened between two calls shows in the second.
  Image frame() { return *desktop.paint_window(hwnd, 1100, 750); }
};

TEST_F(TitleStripTest, UnmovedPixelsProveWithoutReading) {
  client.open("张三");
  const Image decided = title_strip_pixels(frame(), layout);
  const StripProof proof = prove_title_strip(ocr, frame(), layout, decided, "张三");
  EXPECT_TRUE(proof.holds);
  EXPECT_TRUE(proof.identical);
  // Nothing changed between the two paints, so the match alone settles the proof and the OCR
  // engine is never asked.
  EXPECT_EQ(ocr.calls(), 0);
}

TEST_F(TitleStripTest, MovedPixelsAreReadAndMustNameTheTarget) {
  client.open("张三");
  const Image decided = title_strip_pixels(frame(), layout);
  struct Case {
    const char* opened;
    bool holds;
  };
  // 李四 has the width of 张三: only the characters' own pixels tell them apart.
  for (const Case& c : {Case{"李四", false}, Case{"张三的家人群(8)", false}}) {
    // The reference stays the strip of 张三 in both rounds; the proof has to read the newly opened
    // title and refuse it.
    client.open(c.opened);
    const StripProof proof = prove_title_strip(ocr, frame(), layout, decided, "张三");
    EXPECT_EQ(proof.holds, c.holds) << c.opened;
    EXPECT_FALSE(proof.identical) << c.opened;
    EXPECT_EQ(proof.title, c.opened);
  }
  EXPECT_EQ(ocr.unplaced(), 0);
}

TEST_F(TitleStripTest, AnEmptyReferenceAlwaysReads) {
  client.open("张三");
  // An empty image can match no strip, so the proof rests on the title that was read: it holds,
  // yet identical stays false.
  const StripProof proof = prove_title_strip(ocr, frame(), layout, Image{}, "张三");
  EXPECT_TRUE(proof.holds);
  EXPECT_FALSE(proof.identical);
  EXPECT_EQ(proof.title, "张三");
}

}  // namespace
}  // namespace quelora
