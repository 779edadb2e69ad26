// The simulated system parts that other tests lean on: virtual time with scheduled events,
// a clipboard that can be busy, thread attachment bookkeeping, z-order and placement,
// the reversible secret transform, the composed screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_picture.h"

namespace quelora::platform::sim {
namespace {

TEST(SimClock, SleepAdvancesAndRunsDueEventsInTimeOrder) {
  SimClock clock;
  std::vector<std::string> ran;
  const double t0 = clock.now();
  // The label holds the virtual time seen inside the callback, which shows that the clock stands
  // at the event's due time while it runs, not at the end of the sleep.
  clock.schedule_in(1.0, [&] { ran.push_back("b@" + std::to_string(clock.now() - t0)); });
  clock.schedule_in(0.5, [&] {
    ran.push_back("a");
    clock.schedule_in(0.2, [&] { ran.push_back("a2"); });  // scheduled from inside a sleep
  });
  clock.schedule_in(5.0, [&] { ran.push_back("late"); });

  // Ends at 1.6, so the events due at 0.5, 0.7 (0.5 + 0.2) and 1.0 run, while the one due at 5.0
  // stays pending.
  clock.sleep(1.6);

  EXPECT_EQ(ran, (std::vector<std::string>{"a", "a2", "b@" + std::to_string(1.0)}));
  EXPECT_DOUBLE_EQ(clock.now(), t0 + 1.6);
  clock.sleep(-1.0);  // a negative wait passes no time
  EXPECT_DOUBLE_EQ(clock.now(), t0 + 1.6);
  EXPECT_DOUBLE_EQ(clock.total_slept(), 1.6);
  // The negative sleep is logged as a call even though it adds nothing to the total.
  EXPECT_EQ(clock.sleeps().size(), 2u);
}

TEST(SimClipboard, BusyWritesFailThenSucceed) {
  SimClipboard clipboard;
  clipboard.put("user text");
  // The next two writes are refused; a refused write uses up one of them and leaves the text as it
  // was.
  clipboard.make_busy(2);
  EXPECT_FALSE(clipboard.set_text("a"));
  EXPECT_FALSE(clipboard.set_text("b"));
  EXPECT_EQ(clipboard.text(), "user text");
  EXPECT_TRUE(clipboard.set_text("c"));
  EXPECT_EQ(clipboard.text(), "c");
  // Attempts count the two refused writes as well; writes() lists just the text that got through.
  EXPECT_EQ(clipboard.write_attempts(), 3);
  EXPECT_EQ(clipboard.writes(), std::vector<std::string>{"c"});
  clipboard.make_unreadable(1);
  EXPECT_EQ(clipboard.text(), std::nullopt);
  EXPECT_EQ(clipboard.text(), "c");
}

TEST(SimDesktopThreads, AttachmentsAreTrackedUntilDetached) {
  SimDesktop desktop;
  EXPECT_TRUE(desktop.attach_thread_input(100, 7000, true));
  EXPECT_FALSE(desktop.attach_thread_input(7000, 7000, true));  // a thread with itself
  EXPECT_FALSE(desktop.attach_thread_input(0, 7000, true));
  EXPECT_EQ(desktop.attached().size(), 1u);
  EXPECT_FALSE(desktop.attach_thread_input(200, 7000, false));  // never attached
  EXPECT_TRUE(desktop.attach_thread_input(100, 7000, false));
  EXPECT_TRUE(desktop.attached().empty());
  // The log holds the refused calls too: two succeeded and three failed.
  EXPECT_EQ(desktop.attach_calls().size(), 5u);
}

TEST(SimDesktopWindows, ForegroundRaisesAndBottomLowers) {
  SimDesktop desktop;
  const WindowHandle a = desktop.add_window({});
  const WindowHandle b = desktop.add_window({});
  // The list runs from top to bottom, and a new window goes in below those already there.
  EXPECT_EQ(desktop.top_level_windows(), (std::vector<WindowHandle>{a, b}));
  EXPECT_TRUE(desktop.set_foreground_window(b));
  EXPECT_EQ(desktop.foreground_window(), b);
  EXPECT_EQ(desktop.top_level_windows(), (std::vector<WindowHandle>{b, a}));
  EXPECT_TRUE(desktop.send_to_bottom(b));
  EXPECT_EQ(desktop.top_level_windows(), (std::vector<WindowHandle>{a, b}));
  EXPECT_FALSE(desktop.set_foreground_window(0xBAD));
}

TEST(SimDesktopWindows, MinimisedWindowKeepsItsNormalRectangle) {
  SimDesktop desktop;
  SimWindow window;
  window.rect = {10, 20, 1110, 770};
  const WindowHandle w = desktop.add_window(window);
  desktop.minimize(w);
  EXPECT_TRUE(desktop.is_iconic(w));
  // A minimised window is parked far off the display, as Windows does, so its usable position has
  // to come from normal_rect.
  EXPECT_LT(desktop.window_rect(w)->left, -30000);
  EXPECT_EQ(desktop.normal_rect(w), (Rect{10, 20, 1110, 770}));
  desktop.show(w, ShowCommand::restore);
  EXPECT_FALSE(desktop.is_iconic(w));
  // Takes a position and a size, while Rect holds edges: -3000 + 1100 = -1900 and -3000 + 750 =
  // -2250.
  EXPECT_TRUE(desktop.move_window(w, -3000, -3000, 1100, 750));
  EXPECT_EQ(desktop.window_rect(w), (Rect{-3000, -3000, -1900, -2250}));
}

TEST(SimDesktopScreen, HiddenWindowsAndAreasOffTheDisplayAreBlack) {
  SimDesktop desktop;
  desktop.set_screen_size(300, 200);
  // The windows hold pointers to these pictures, so both must live until the screen is copied.
  SimPicture red(SimPicture::solid(100, 100, 200, 0, 0));
  SimPicture blue(SimPicture::solid(100, 100, 0, 0, 200));
  SimWindow front;
  front.rect = {0, 0, 100, 100};
  front.content = &red;
  SimWindow hidden = front;
  hidden.content = &blue;
  hidden.visible = false;
  desktop.add_window(front);
  // Placed above the red window, so that its visible flag alone keeps it out of the picture.
  desktop.bring_to_top(desktop.add_window(hidden));

  // Image x is desktop x plus 50: pixel 10 is desktop -40, off the display, and pixel 60 is
  // desktop 10, inside the red window.
  const Image shot = desktop.copy_screen({-50, 0, 50, 10});

  EXPECT_EQ(shot.width, 100);
  EXPECT_EQ(shot.pixel(10, 5)[0], 0);   // left of the display
  EXPECT_EQ(shot.pixel(60, 5)[0], 200);  // the red window, the hidden blue one ignored
  EXPECT_EQ(shot.pixel(60, 5)[2], 0);
}

TEST(SimProtect, RoundTripsAndRejectsForeignBlobs) {
  SimProtect protect;
  const std::optional<std::string> blob = protect.protect("sk-secret");
  ASSERT_TRUE(blob);
  EXPECT_EQ(blob->find("sk-secret"), std::string::npos);
  EXPECT_EQ(protect.unprotect(*blob), "sk-secret");
  EXPECT_EQ(protect.unprotect("sk-secret"), std::nullopt);
  protect.refuse(true);
  EXPECT_EQ(protect.protect("x"), std::nullopt);
}

TEST(SimProcesses, TerminateRemovesFromTheTable) {
  SimProcesses processes;
  processes.add({10, "quelora_ai_bot_dev.exe", ""});
  EXPECT_TRUE(processes.terminate(10));
  EXPECT_FALSE(processes.terminate(10));
  EXPECT_TRUE(processes.list().empty());
  // Logs the failed second request as well, so a test can see what was asked for, not just what
  // ended.
  EXPECT_EQ(processes.terminated(), (std::vector<std::uint32_t>{10, 10}));
}

}  // namespace
}  // namespace quelora::platform::sim
