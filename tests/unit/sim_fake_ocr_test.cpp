// The fake OCR engine places the image it is given (whole frame, reduced frame, cut-out)
// and returns the simulated client's lines in that image's pixels; optional noise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_chat_client.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/fake_ocr.h"

namespace quelora::testing {
namespace {

using platform::WindowHandle;
using platform::sim::SimChatClient;
using platform::sim::SimDesktop;
using platform::sim::SimTextLine;

// Clockwise from the top left, the corner order of the OCR lines, so boxes can be compared whole
// and box[0] is the top-left point.
std::array<PointF, 4> corners(const Rect& r) {
  return {PointF{double(r.left), double(r.top)}, PointF{double(r.right), double(r.top)},
          PointF{double(r.right), double(r.bottom)}, PointF{double(r.left), double(r.bottom)}};
}

struct FakeOcrTest : ::testing::Test {
  SimDesktop desktop;
  SimChatClient client;
  WindowHandle hwnd = 0;

  // Must run before an engine is built: until then hwnd is 0 and the desktop has no client window.
  // The message is received before open, so the opened chat has a bubble.
  void show(int width, int height) {
    client.add_contact("张三");
    client.receive("李四", "在吗");
    client.open("李四");
    hwnd = desktop.add_chat_client(client, 4, {0, 0, width, height});
  }
};

TEST_F(FakeOcrTest, WholeFrameGivesThePublishedLines) {
  show(1100, 750);
  FakeOcrEngine ocr(desktop, hwnd);
  const std::vector<SimTextLine> published = client.text_lines(1100, 750);

  // The image carries a size and no drawn text: the engine recognises the frame by its size and
  // takes the lines from the client.
  const std::vector<OcrLine> lines = ocr.recognize(Image(1100, 750), 1.0);

  ASSERT_EQ(lines.size(), published.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].text, published[i].text);
    EXPECT_EQ(lines[i].box, corners(published[i].box));
  }
  EXPECT_EQ(ocr.unplaced(), 0);
}

TEST_F(FakeOcrTest, CutOutGivesTheLinesInsideShiftedToItsOrigin) {
  show(1100, 750);
  FakeOcrEngine ocr(desktop, hwnd);
  const Rect crop{330, 95, 1095, 652};
  // Tells the engine where a 765 x 557 image (1095 - 330 by 652 - 95) was cut from the frame.
  ocr.set_crop_rule([&](int, int) { return crop; });

  const std::vector<OcrLine> lines = ocr.recognize(Image(crop.width(), crop.height()), 1.0);

  ASSERT_EQ(lines.size(), 1u);  // the header title and the list lie outside
  EXPECT_EQ(lines[0].text, "在吗");
  SimTextLine bubble;
  // The last match is kept, in case the session list shows the same text before the bubble.
  for (const SimTextLine& line : client.text_lines(1100, 750)) {
    if (line.text == "在吗") bubble = line;
  }
  EXPECT_EQ(lines[0].box[0].x, bubble.box.left - crop.left);
  EXPECT_EQ(lines[0].box[0].y, bubble.box.top - crop.top);
}

TEST_F(FakeOcrTest, AnImageItCannotPlaceIsCountedAndReadsEmpty) {
  show(1100, 750);
  FakeOcrEngine ocr(desktop, hwnd);
  // No crop rule is set and the size is not the frame's, so there is nothing to place it by.
  EXPECT_TRUE(ocr.recognize(Image(500, 300), 1.0).empty());
  EXPECT_EQ(ocr.unplaced(), 1);
  EXPECT_EQ(ocr.calls(), 1);
}

TEST(OcrNoise, MimicsTheRealEnginesMistakes) {
  struct Case {
    const char* text;
    OcrNoise noise;
    const char* read;
  };
  // Swaps go both ways: 1 and l trade places, and a colon turns from full to half width and back.
  // Spaces go just beside CJK text, so the one in "OK fine" stays.
  const Case cases[] = {
      {"OK 没问题", {.drop_spaces_next_to_cjk = true}, "OK没问题"},
      {"没问题 OK", {.drop_spaces_next_to_cjk = true}, "没问题OK"},
      {"OK fine", {.drop_spaces_next_to_cjk = true}, "OK fine"},
      {"Bold 1", {.swap_one_and_ell = true}, "Bo1d l"},
      {"在吗?", {.switch_punctuation_width = true}, "在吗？"},
      {"时间：9:05", {.switch_punctuation_width = true}, "时间:9：05"},
      {"OK 没问题", {}, "OK 没问题"},
  };
  for (const Case& c : cases) EXPECT_EQ(apply_ocr_noise(c.text, c.noise), c.read) << c.text;
}

}  // namespace
}  // namespace quelora::testing
