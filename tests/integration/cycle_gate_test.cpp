// The change gate, the digests it keeps, the reuse of unchanged OCR readings, and a cycle
// that fails into the main loop's pause.
#include <gtest/gtest.h>

#include "daemon/core/main_loop.h"
#include "daemon/cycle/change_gate.h"
#include "daemon/cycle/ocr_reuse.h"
#include "daemon/cycle/reply_dispatch.h"
#include "daemon/cycle/scan_cycle.h"
#include "daemon/ocr/ocr_passes.h"
#include "daemon/ocr/window_layout.h"
#include "platform/md5.h"
#include "platform/sim/sim_picture.h"
#include "tests/integration/cycle_harness.h"

namespace quelora::cycle_testing {
namespace {

using platform::sim::SimPicture;

const std::string kAlice = "张三";
const std::string kBob = "李四";

// Both conversations end with a sent message, so no answer is due until a test makes something
// arrive.
struct CycleGateTest : ::testing::Test {
  CycleHarness h{{kAlice, kBob}};

  void SetUp() override {
    h.client.add_sent(kAlice, "好的");
    h.client.add_sent(kBob, "好的");
    h.client.open(kAlice);
  }

  // Runs a cycle `pause` seconds after the previous one; true when it read the frame.
  bool cycle_after(double pause) {
    h.desktop.clock.sleep(pause);
    // The number of OCR calls shows whether the gate let the cycle through: a skipped cycle asks
    // for no reading, so the count stays where it was.
    const int before = h.ocr.calls();
    h.cycle();
    return h.ocr.calls() > before;
  }
};

TEST_F(CycleGateTest, AnUnchangedWindowIsReadAtMostOnceASecond) {
  h.without_work_costs();  // the pauses alone make up the time between the cycles
  EXPECT_TRUE(cycle_after(0.0)) << "the first cycle always scans";
  std::vector<bool> scanned;
  for (int i = 0; i < 5; ++i) scanned.push_back(cycle_after(0.2));
  // 0.2 .. 0.8 s after the scan are skipped; 1.0 s after it scans again.
  EXPECT_EQ(scanned, (std::vector<bool>{false, false, false, false, true}));
}

TEST_F(CycleGateTest, ANewMessageOrAnySidebarChangeScansAtOnce) {
  ASSERT_TRUE(cycle_after(0.0));
  h.client.add_sent(kAlice, "还有一件事");  // the chat region changes
  EXPECT_TRUE(cycle_after(0.2));
  h.client.move_to_top(kBob);  // the session list changes
  EXPECT_TRUE(cycle_after(0.2));
  // Nothing changed since the scan before, so the two scans above came from the changes and not
  // from the time that passed.
  EXPECT_FALSE(cycle_after(0.2));
}

TEST_F(CycleGateTest, RedInTheSidebarScansEveryCycle) {
  h.client.add_contact("路人甲");
  // The harness's whitelist holds only the two contacts above, so this message is not answered and
  // its badge stays red. The last cycle of the test sees an unchanged window after 0.2 s, which
  // leaves the red as the reason for its scan.
  h.client.receive("路人甲", "你好");  // a badge the daemon will not follow
  ASSERT_TRUE(cycle_after(0.0));
  EXPECT_TRUE(cycle_after(0.2));
  EXPECT_TRUE(cycle_after(0.2));
}

TEST_F(CycleGateTest, TinyFramesAndMissingFramesEndTheCycleBeforeTheGate) {
  h.desktop.move_window(h.hwnd, 100, 100, 100, 300);
  EXPECT_FALSE(cycle_after(0.0));
  // The unset digest shows that the cycle ended before the gate stored anything, not merely that
  // it skipped the reading.
  EXPECT_FALSE(h.ctx.state.last_chat_hash.has_value());
  h.desktop.move_window(h.hwnd, 100, 100, 101, 101);
  h.cycle();
  EXPECT_EQ(h.ctx.state.last_chat_hash, platform::md5_hex(nullptr, 0)) << "101 x 101 passes; its chat region is empty";
}

TEST(CycleGateRegions, RedPresenceCountsFifteenPixelsOfTheGatesRed) {
  const WindowLayout layout = compute_wechat_layout(1100, 750);
  struct Case {
    std::uint8_t r, g, b;
    int count;
    int x;
    bool present;
  };
  // The rows sit on either side of each limit: 15 pixels are enough and 14 are not, a red value of
  // 190 counts and 189 does not even with 40 pixels, and at a width of 1100 column 300 is still
  // sidebar while 320 is not.
  for (const Case& c : std::vector<Case>{{190, 115, 115, 15, 10, true},
                                         {190, 115, 115, 14, 10, false},
                                         {189, 60, 60, 40, 10, false},
                                         {250, 81, 81, 15, 300, true},
                                         {250, 81, 81, 15, 320, false}}) {  // the chat pane is not the sidebar
    // The grey ground has equal channels, so only the painted pixels can count as red.
    Image frame = SimPicture::solid(1100, 750, 233, 233, 233);
    for (int i = 0; i < c.count; ++i) {
      std::uint8_t* p = frame.pixel(c.x, 200 + i);
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
    EXPECT_EQ(sidebar_red_present(frame, layout), c.present) << int{c.r} << "," << int{c.g} << " x" << c.count;
  }
}

TEST(CycleGateRegions, DigestsAreOfTheRegionsPixelsInRowOrder) {
  Image frame(4, 2);
  // Each byte holds its own index, so a digest over wrong bytes, or over the right ones in another
  // order, cannot match.
  for (std::size_t i = 0; i < frame.rgb.size(); ++i) frame.rgb[i] = static_cast<std::uint8_t>(i);
  const Image right_half = crop_image(frame, {2, 0, 4, 2});
  EXPECT_EQ(region_digest(frame, {2, 0, 4, 2}), platform::md5_hex(right_half.rgb.data(), right_half.rgb.size()));
  // A row takes 4 x 3 = 12 bytes and column 2 starts at byte 6, so the right half is bytes 6 to 11
  // of the first row and 18 to 23 of the second.
  const std::uint8_t expected[] = {6, 7, 8, 9, 10, 11, 18, 19, 20, 21, 22, 23};
  EXPECT_EQ(region_digest(frame, {2, 0, 4, 2}), platform::md5_hex(expected, sizeof expected));
  // Left and right are both 3, so the region has no width and no byte enters the digest.
  EXPECT_EQ(region_digest(frame, {3, 0, 3, 2}), "d41d8cd98f00b204e9800998ecf8427e") << "an empty region";
  EXPECT_EQ(sidebar_region(frame, compute_wechat_layout(4, 2)), (Rect{0, 0, 4, 2})) << "cut at the right edge";
}

TEST_F(CycleGateTest, AFailingCycleEndsInTheFailurePauseAndKeepsItsState) {
  h.client.receive(kAlice, "你好");
  // A request that throws breaks the cycle after the text was read, before any key.
  h.service.throws = true;

  // Run through the main loop because it turns the exception into the pause it returns; a bare
  // h.cycle() would let it out into the test.
  const double pause = run_main_loop_iteration(h.ctx, scan_and_reply_wechat);

  EXPECT_EQ(pause, kFailurePauseSeconds);
  EXPECT_FALSE(h.ctx.state.last_processed_signature.contains(kAlice)) << "nothing was sent: still to answer";
  EXPECT_TRUE(h.ctx.state.last_chat_hash.has_value());
  EXPECT_TRUE(h.client.sends().empty());

  // Once requests work again, the text is answered once.
  h.service.throws = false;
  // Two iterations a second apart: should the gate skip the first because the window has not
  // changed, the second is due by time. The count of one also rules out a second answer.
  run_main_loop_iteration(h.ctx, scan_and_reply_wechat);
  h.desktop.clock.sleep(1.0);
  run_main_loop_iteration(h.ctx, scan_and_reply_wechat);
  EXPECT_EQ(h.client.sends().size(), 1u);
}

TEST_F(CycleGateTest, ReusedReadingsLeaveEveryDecisionAsItWas) {
  ReusingOcrEngine reuse(h.ocr);
  // This context starts with an empty state of its own but shares the desktop, log and files with
  // the fixture. The fixture's own context runs no cycle here, so the two states cannot mix.
  DaemonContext reusing{h.os, reuse, h.log, h.files, {}};
  h.client.receive(kAlice, "你好");

  scan_and_reply_wechat(reusing, h.hwnd);
  ASSERT_EQ(h.client.sends().size(), 1u);
  for (int i = 0; i < 5; ++i) {
    h.desktop.clock.sleep(1.0);
    scan_and_reply_wechat(reusing, h.hwnd);
  }

  EXPECT_EQ(h.client.sends().size(), 1u);
  // Each idle full scan reads the frame and the chat history; after the reply they never change.
  EXPECT_GE(reuse.counts().hits, 8u);
  EXPECT_EQ(h.ocr.unplaced(), 0);
}

TEST(OcrReuse, HandsBackTheLastReadingOfIdenticalPixelsOnly) {
  struct CountingEngine final : OcrEngine {
    int calls = 0;
    std::vector<OcrLine> recognize(const Image& image, double) override {
      ++calls;
      OcrLine line;
      // The running number tells a kept reading from a new one: a repeated number means the engine
      // was not asked again.
      line.text = std::to_string(image.width) + "x" + std::to_string(image.height) + "#" + std::to_string(calls);
      return {line};
    }
  } engine;
  ReusingOcrEngine reuse(engine);
  Image frame(30, 20);
  const Image crop(10, 10);

  const auto first = reuse.recognize(frame, 1.0);
  EXPECT_EQ(reuse.recognize(crop, 1.0)[0].text, "10x10#2");
  EXPECT_EQ(reuse.recognize(frame, 1.0)[0].text, first[0].text) << "both passes keep their reading";
  EXPECT_EQ(reuse.recognize(crop, 1.0)[0].text, "10x10#2");
  EXPECT_EQ(engine.calls, 2);

  frame.rgb[5] = 1;  // one channel of one pixel
  EXPECT_EQ(reuse.recognize(frame, 1.0)[0].text, "30x20#3");
  EXPECT_EQ(reuse.recognize(Image(20, 30), 1.0)[0].text, "20x30#4") << "same bytes, other shape";
  // Readings 3 and 4 came in after the crop's last use and pushed its reading out, so the same
  // pixels are read anew.
  EXPECT_EQ(reuse.recognize(crop, 1.0)[0].text, "10x10#5") << "only two readings are kept";
  EXPECT_EQ(reuse.recognize(crop, 0.5)[0].text, "10x10#6") << "same pixels, lines found on another scale";
  // Eight lookups in all: the repeated frame and the repeated crop are the two hits, the other six
  // reached the engine.
  EXPECT_EQ(reuse.counts().hits, 2u);
  EXPECT_EQ(reuse.counts().misses, 6u);
}

TEST(OcrReuse, BoxesAreMappedByThePassAfterReuse) {
  struct OneBox final : OcrEngine {
    std::vector<OcrLine> recognize(const Image&, double) override {
      OcrLine line;
      line.box = {PointF{1, 2}, PointF{11, 2}, PointF{11, 12}, PointF{1, 12}};
      return {line};
    }
  } engine;
  ReusingOcrEngine reuse(engine);
  Image frame(800, 600);
  // Both crops measure 465 x 407 and hold the same pixels, so the second is served from the
  // first's reading. The kept box must therefore stay relative to the crop: 330 + 1 and 95 + 2
  // give (331, 97) here, 1 + 2 gives (331, 3) for the other. Had the mapped box been kept, the
  // second crop would report 97 too.
  const auto at_first = ocr_crop(reuse, frame, {330, 95, 795, 502});
  const auto elsewhere = ocr_crop(reuse, frame, {330, 1, 795, 408});
  EXPECT_EQ(at_first[0].box[0], (PointF{331, 97}));
  EXPECT_EQ(elsewhere[0].box[0], (PointF{331, 3}));
  EXPECT_EQ(reuse.counts().hits, 1u);
}

}  // namespace
}  // namespace quelora::cycle_testing
