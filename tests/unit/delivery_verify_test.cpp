// The check for a new own bubble just above the input box.
#include <gtest/gtest.h>

#include "daemon/delivery/outgoing_verify.h"
#include "daemon/ocr/window_layout.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_picture.h"

namespace quelora {
namespace {

using platform::sim::SimPicture;

constexpr int kWidth = 1100;
constexpr int kHeight = 750;

Image light_grey_frame() { return SimPicture::solid(kWidth, kHeight, 245, 245, 245); }

void paint_pixels(Image& image, int x, int y, int count, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  for (int i = 0; i < count; ++i) {
    std::uint8_t* p = image.pixel(x + i, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
}

TEST(OutgoingVerify, RegionComesFromTheNewFrameSizeAndTheFirstLayout) {
  const WindowLayout layout = compute_wechat_layout(kWidth, kHeight);
  EXPECT_EQ(verification_region(kWidth, kHeight, layout), (Rect{476, 390, 1090, 625}));
  // A window that grew after the first capture keeps the first layout's input height and pane start.
  EXPECT_EQ(verification_region(1300, 900, layout), (Rect{516, 540, 1290, 775}));
  // Too short a frame clips the rows at its edges.
  EXPECT_EQ(verification_region(kWidth, 200, layout), (Rect{476, 0, 1090, 75}));
}

TEST(OutgoingVerify, GreenIsAClearMarginOverRedAndBlue) {
  struct Case {
    int r, g, b;
    bool green;
  };
  for (const Case& c : std::vector<Case>{{149, 236, 105, true},
                                         {255, 255, 255, false},
                                         {245, 245, 245, false},
                                         {27, 46, 27, true},
                                         {27, 45, 27, false},
                                         {100, 118, 99, false},
                                         {99, 118, 99, true}}) {
    EXPECT_EQ(is_bubble_green(c.r, c.g, c.b), c.green) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(OutgoingVerify, EighteenGreenPixelsInsideTheRegionVerify) {
  const WindowLayout layout = compute_wechat_layout(kWidth, kHeight);
  struct Case {
    int x, y, count;
    bool verified;
  };
  for (const Case& c : std::vector<Case>{{600, 500, 18, true},
                                         {600, 500, 17, false},
                                         {476, 390, 18, true},    // the region's top-left corner
                                         {1072, 624, 18, true},   // ends at its last column and row
                                         {475 - 17, 500, 18, false},  // left of the region
                                         {600, 389, 18, false},   // above it
                                         {600, 625, 18, false},   // below it
                                         {1073, 500, 18, false}}) {  // one pixel in the cut-off columns
    Image frame = light_grey_frame();
    paint_pixels(frame, c.x, c.y, c.count, 149, 236, 105);
    EXPECT_EQ(frame_shows_outgoing_bubble(frame, layout), c.verified) << c.x << "," << c.y << " x" << c.count;
  }
}

TEST(OutgoingVerify, CapturesAfterAPauseAndReadsTheWindow) {
  platform::sim::SimDesktop desktop;
  Image picture = light_grey_frame();
  paint_pixels(picture, 700, 600, 40, 149, 236, 105);
  SimPicture content(picture);
  platform::sim::SimWindow shown;
  shown.class_name = "WeChatMainWndForPC";
  shown.rect = {0, 0, kWidth, kHeight};
  shown.thread_id = 7000;
  shown.content = &content;
  const auto window = desktop.add_window(shown);
  struct NoHttp final : platform::Http {
    platform::HttpResponse post(const platform::HttpRequest&) override { return {}; }
  } http;
  platform::Platform os = desktop.platform(http);
  const WindowLayout layout = compute_wechat_layout(kWidth, kHeight);

  EXPECT_TRUE(verify_outgoing_bubble_success(os, window, layout));
  EXPECT_EQ(desktop.clock.sleeps(), std::vector<double>{0.22});

  desktop.remove_window(window);
  EXPECT_FALSE(verify_outgoing_bubble_success(os, window, layout)) << "a window that is gone gives no bubble";
}

}  // namespace
}  // namespace quelora
