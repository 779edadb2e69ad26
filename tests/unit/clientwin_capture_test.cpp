// Capturing the client window: its own painting, the dark test, the screen fallback near
// the desktop and only where the screen shows the client, blank frames, the fallback size
// for a degenerate rectangle, the DPI scale and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <stdexcept>

#include "clientwin/window_capture.h"
#include "platform/sim/sim_chat_client.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_picture.h"

namespace quelora {
namespace {

using platform::WindowHandle;
using platform::sim::SimChatClient;
using platform::sim::SimDesktop;
using platform::sim::SimPaint;
using platform::sim::SimPicture;
using platform::sim::SimWindow;

// Width and height are compared as well, because a 2x3 and a 3x2 image can hold identical bytes.
bool same_pixels(const Image& a, const Image& b) { return a.width == b.width && a.height == b.height && a.rgb == b.rgb; }

// The desktop gets only a pointer to the picture, so the picture must stay alive for as long as
// the window may be painted.
WindowHandle add_picture_window(SimDesktop& desktop, SimPicture& picture, Rect rect) {
  SimWindow window;
  window.class_name = "Picture";
  window.rect = rect;
  window.content = &picture;
  return desktop.add_window(window);
}

// The cover has exactly the client's rectangle and lies on top, so a copy of the screen would be
// solid red. Equality with the client's own 1100x750 painting, together with the empty list of
// screen copies, shows that the pixels came from the window itself.
TEST(Capture, CoveredWindowIsCapturedWithItsOwnContent) {
  SimDesktop desktop;
  SimChatClient client;
  client.receive("张三", "你好");
  client.open("张三");
  const WindowHandle hwnd = desktop.add_chat_client(client, 3, {100, 100, 1200, 850});
  SimPicture cover(SimPicture::solid(1100, 750, 200, 30, 30));
  desktop.bring_to_top(add_picture_window(desktop, cover, {100, 100, 1200, 850}));

  const Capture capture = grab_wechat_window(desktop, desktop, hwnd);

  ASSERT_TRUE(capture.frame);
  EXPECT_TRUE(same_pixels(*capture.frame, client.paint(1100, 750)));
  EXPECT_EQ(capture.rect, (Rect{100, 100, 1200, 850}));
  EXPECT_EQ(capture.scale, 1.0);
  EXPECT_TRUE(desktop.screen_copies().empty());
}

// A black painting normally calls for the screen, but this window lies far beyond the top-left
// limit for that. The black frame is therefore handed back as it is, not dropped.
TEST(Capture, ParkedDarkWindowGivesTheDarkFrameWithoutScreenCopy) {
  SimDesktop desktop;
  SimChatClient client;
  const WindowHandle hwnd = desktop.add_chat_client(client, 4, {-3000, -3000, -1900, -2250});
  desktop.find(hwnd)->paint = SimPaint::black;

  const Capture capture = grab_wechat_window(desktop, desktop, hwnd);

  ASSERT_TRUE(capture.frame);
  EXPECT_EQ(capture.frame->width, 1100);
  EXPECT_EQ(capture.frame->height, 750);
  EXPECT_EQ(max_channel_value(*capture.frame), 0);
  EXPECT_TRUE(desktop.screen_copies().empty());
}

// A failed painting differs from a dark one: there is no frame at all, yet the rectangle is still
// reported so the caller knows where the window is.
TEST(Capture, ParkedWindowWhosePaintFailsGivesNoFrame) {
  SimDesktop desktop;
  SimChatClient client;
  const WindowHandle hwnd = desktop.add_chat_client(client, 3, {-3000, -3000, -1900, -2250});
  desktop.find(hwnd)->paint = SimPaint::fail;

  const Capture capture = grab_wechat_window(desktop, desktop, hwnd);

  EXPECT_FALSE(capture.frame);
  EXPECT_EQ(capture.rect, (Rect{-3000, -3000, -1900, -2250}));
  EXPECT_TRUE(desktop.screen_copies().empty());
}

struct FallbackCase {
  Rect rect;
  bool screen_copy;
};

class ScreenFallbackBoundary : public ::testing::TestWithParam<FallbackCase> {};

// The black painting makes the fallback wanted, so the position alone decides. Left and top are
// tried separately with the other coordinate at 0: -999 allows the copy and -1000 refuses it. A
// frame 1100 wide is expected either way, from the screen or from the painting.
TEST_P(ScreenFallbackBoundary, OnlyStrictlyRightOfAndBelowMinus1000) {
  SimDesktop desktop;
  SimChatClient client;
  const WindowHandle hwnd = desktop.add_chat_client(client, 3, GetParam().rect);
  desktop.find(hwnd)->paint = SimPaint::black;

  const Capture capture = grab_wechat_window(desktop, desktop, hwnd);

  ASSERT_EQ(desktop.screen_copies().size(), GetParam().screen_copy ? 1u : 0u);
  if (GetParam().screen_copy) {
    EXPECT_EQ(desktop.screen_copies()[0], GetParam().rect);
  }
  ASSERT_TRUE(capture.frame);
  EXPECT_EQ(capture.frame->width, 1100);
}

INSTANTIATE_TEST_SUITE_P(Edges, ScreenFallbackBoundary,
                         ::testing::Values(FallbackCase{{-999, 0, 101, 750}, true},
                                           FallbackCase{{-1000, 0, 100, 750}, false},
                                           FallbackCase{{0, -999, 1100, -249}, true},
                                           FallbackCase{{0, -1000, 1100, -250}, false}));

// A black painting may be replaced by the screen only where the screen shows the client
// itself: a window over its centre or near a corner means another program's pixels.
TEST(Capture, ScreenFallbackOnlyWhereTheScreenShowsTheClient) {
  // The client spans 0,0 to 1100,750, so its centre is 550,375, which the second cover hides. The
  // first cover starts at x = 1200, beyond the client's right edge. The top-left cover begins at
  // 50,40 and leaves the outermost corner free, so the point looked at must lie further in. The
  // last cover overlaps the client but is accepted, because only chosen points are examined, not
  // the whole area.
  const struct {
    const char* name;
    Rect cover;
    bool screen_copy;
  } cases[] = {
      {"nothing over the client", {1200, 0, 1300, 100}, true},
      {"over the centre", {500, 330, 600, 420}, false},
      {"over the top-left corner", {50, 40, 250, 160}, false},
      {"over the bottom-right corner", {950, 650, 1100, 750}, false},
      {"between the points looked at", {300, 200, 400, 260}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimDesktop desktop;
    SimChatClient client;
    const WindowHandle hwnd = desktop.add_chat_client(client, 3, {0, 0, 1100, 750});
    desktop.find(hwnd)->paint = SimPaint::black;
    SimPicture cover(SimPicture::solid(c.cover.width(), c.cover.height(), 200, 30, 30));
    desktop.bring_to_top(add_picture_window(desktop, cover, c.cover));

    const Capture capture = grab_wechat_window(desktop, desktop, hwnd);

    EXPECT_EQ(desktop.screen_copies().size(), c.screen_copy ? 1u : 0u);
    ASSERT_TRUE(capture.frame);
    // A channel above 10 can only come from the screen here, since the window's own painting is
    // black.
    EXPECT_EQ(max_channel_value(*capture.frame) > 10, c.screen_copy) << "the dark painting when refused";
  }
}

// The green window behind fills the same rectangle, so a screen copy would pass another program's
// pixels off as the client. Both ways of not being shown are tried, and neither may lead to a
// copy.
TEST(Capture, HiddenOrMinimisedClientKeepsItsDarkPaintingNotTheScreenBehindIt) {
  for (const bool minimised : {false, true}) {
    SCOPED_TRACE(minimised ? "minimised" : "hidden");
    SimDesktop desktop;
    SimPicture behind(SimPicture::solid(1100, 750, 30, 200, 30));
    add_picture_window(desktop, behind, {0, 0, 1100, 750});
    SimChatClient client;
    const WindowHandle hwnd = desktop.add_chat_client(client, 4, {0, 0, 1100, 750});
    desktop.bring_to_top(hwnd);
    desktop.find(hwnd)->paint = SimPaint::black;
    if (minimised) {
      desktop.minimize(hwnd);
    } else {
      desktop.find(hwnd)->visible = false;
    }

    grab_wechat_window(desktop, desktop, hwnd);

    EXPECT_TRUE(desktop.screen_copies().empty());
  }
}

TEST(Capture, BlankFramesAreBlackOrOneColour) {
  const struct {
    const char* name;
    Image frame;
    bool blank;
  } cases[] = {
      {"black", SimPicture::solid(300, 200, 0, 0, 0), true},
      {"white", SimPicture::solid(300, 200, 255, 255, 255), true},
      {"grey with noise of a few levels", SimPicture::solid(300, 200, 120, 120, 120), true},
      {"empty", Image(), true},
      {"the client", SimChatClient().paint(1100, 750), false},
  };
  // Each case is taken by value because the grey one is altered before the check.
  for (auto c : cases) {
    // One channel of the last pixel goes from 120 to 130. A spread of exactly 10 levels still
    // counts as one colour, and the pixel in the far corner is noticed only if the whole frame is
    // examined.
    if (std::string(c.name).starts_with("grey")) c.frame.pixel(299, 199)[2] = 130;
    EXPECT_EQ(frame_is_blank(c.frame), c.blank) << c.name;
  }
  Image one_dot = SimPicture::solid(300, 200, 120, 120, 120);
  one_dot.pixel(299, 199)[1] = 131;
  EXPECT_FALSE(frame_is_blank(one_dot)) << "one pixel 11 levels off is content";
}

struct DarkCase {
  std::uint8_t r, g, b;
  bool passes;
};

class DarkTest : public ::testing::TestWithParam<DarkCase> {};

// Whether the screen was copied tells which way the test went. One channel at 11 is enough to keep
// the painting, be it red or blue, while 10 in all three is still dark: the channels are neither
// added up nor averaged. The window is uncovered and on the desktop, so nothing else stands in the
// way of the fallback.
TEST_P(DarkTest, LargestChannelAboveTenKeepsThePainting) {
  const DarkCase& c = GetParam();
  SimDesktop desktop;
  SimPicture picture(SimPicture::solid(400, 300, c.r, c.g, c.b));
  const WindowHandle hwnd = add_picture_window(desktop, picture, {10, 10, 410, 310});

  const Capture capture = grab_wechat_window(desktop, desktop, hwnd);

  EXPECT_EQ(desktop.screen_copies().empty(), c.passes);
  ASSERT_TRUE(capture.frame);
  EXPECT_EQ(capture.frame->width, 400);
}

INSTANTIATE_TEST_SUITE_P(Channels, DarkTest,
                         ::testing::Values(DarkCase{11, 0, 0, true}, DarkCase{0, 0, 11, true},
                                           DarkCase{10, 10, 10, false}, DarkCase{0, 0, 0, false}));

// Left and right are both 100, so the width is zero and there is no usable size to paint at. The
// substitute size applies to the frame only; the reported rectangle stays as the window gave it.
TEST(Capture, DegenerateRectangleIsPaintedAt1100x750) {
  SimDesktop desktop;
  SimChatClient client;
  const WindowHandle hwnd = desktop.add_chat_client(client, 3, {100, 100, 100, 400});

  const Capture capture = grab_wechat_window(desktop, desktop, hwnd);

  ASSERT_TRUE(capture.frame);
  EXPECT_EQ(capture.frame->width, 1100);
  EXPECT_EQ(capture.frame->height, 750);
  EXPECT_EQ(capture.rect, (Rect{100, 100, 100, 400}));
}

// Here the right edge lies left of the left edge, for a width of -50. The painting is black, which
// would normally ask for the screen, but such a rectangle has no area to copy, so the dark frame
// of the substitute size remains.
TEST(Capture, DarkDegenerateRectangleShowsNowhereOnTheScreenSoNoCopy) {
  SimDesktop desktop;
  SimChatClient client;
  const WindowHandle hwnd = desktop.add_chat_client(client, 3, {100, 100, 50, 400});
  desktop.find(hwnd)->paint = SimPaint::black;

  const Capture capture = grab_wechat_window(desktop, desktop, hwnd);

  EXPECT_TRUE(desktop.screen_copies().empty());
  ASSERT_TRUE(capture.frame);
  EXPECT_EQ(capture.frame->width, 1100);
  EXPECT_EQ(capture.rect, (Rect{100, 100, 50, 400}));
}

// The copied area is the window rectangle times the scale: 100 becomes 150, 600 becomes 900 and
// 400 becomes 600. The frame is then 750 by 450 pixels, while the window measures 500 by 300.
TEST(Capture, ScreenFallbackAreaIsScaledAndTruncated) {
  SimDesktop desktop;
  desktop.set_dpi_scale(1.5);
  SimChatClient client;
  const WindowHandle hwnd = desktop.add_chat_client(client, 3, {100, 100, 600, 400});
  desktop.find(hwnd)->paint = SimPaint::black;

  Capture capture = grab_wechat_window(desktop, desktop, hwnd);
  ASSERT_EQ(desktop.screen_copies().size(), 1u);
  EXPECT_EQ(desktop.screen_copies()[0], (Rect{150, 150, 900, 600}));
  EXPECT_EQ(capture.scale, 1.5);
  ASSERT_TRUE(capture.frame);
  EXPECT_EQ(capture.frame->width, 750);
  EXPECT_EQ(capture.frame->height, 450);

  desktop.set_dpi_scale(1.25);
  // The last two arguments are a size, so the window now ends at 601,401. Scaled by 1.25, the
  // bottom edge is 501.25 and is cut to 501.
  desktop.move_window(hwnd, 101, 101, 500, 300);
  capture = grab_wechat_window(desktop, desktop, hwnd);
  EXPECT_EQ(desktop.screen_copies().back(), (Rect{126, 126, 751, 501}));  // 126.25 and 751.25 truncated
}

// The rectangle is present but all zero, which differs from the absent rectangle expected when the
// capture throws.
TEST(Capture, InvalidHandleGivesNoFrameAndZeroRectangle) {
  SimDesktop desktop;

  const Capture capture = grab_wechat_window(desktop, desktop, 0xDEAD);

  EXPECT_FALSE(capture.frame);
  EXPECT_EQ(capture.rect, Rect{});
  EXPECT_EQ(capture.scale, 1.0);
  EXPECT_TRUE(desktop.screen_copies().empty()) << "the screen never shows a window that does not exist";
}

// A capture facility that fails in the middle of its work.
class ThrowingCapture final : public platform::ScreenCapture {
 public:
  std::optional<Image> paint_window(platform::WindowHandle, int, int) override { throw std::runtime_error("gdi"); }
  Image copy_screen(const Rect&) override { return {}; }
};

// The system scale is set to 2.0 so that the expected 1.0 can only be the default for an error,
// not the scale that was read. The exception must not reach the caller, and the rectangle is
// dropped along with the frame.
TEST(Capture, AnErrorGivesNothingNothingAndScaleOne) {
  SimDesktop desktop;
  desktop.set_dpi_scale(2.0);
  SimChatClient client;
  const WindowHandle hwnd = desktop.add_chat_client(client, 3, {0, 0, 800, 600});
  ThrowingCapture capture;

  const Capture result = grab_wechat_window(desktop, capture, hwnd);

  EXPECT_FALSE(result.frame);
  EXPECT_FALSE(result.rect);
  EXPECT_EQ(result.scale, 1.0);
}

// NaN has its own case because every ordered comparison with it is false, so a plain test for
// "zero or less" would let it through.
TEST(DpiScale, NonPositiveOrUnknownIsOne) {
  SimDesktop desktop;
  const double cases[][2] = {{1.25, 1.25}, {1.0, 1.0}, {0.0, 1.0}, {-1.5, 1.0},
                             {std::numeric_limits<double>::quiet_NaN(), 1.0}};
  for (const auto& c : cases) {
    desktop.set_dpi_scale(c[0]);
    EXPECT_EQ(get_dpi_scale(desktop), c[1]) << "system scale " << c[0];
  }
}

}  // namespace
}  // namespace quelora
