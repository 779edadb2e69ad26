// Posted clicks and the keystrokes under a held foreground on the
// simulated desktop.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "daemon/delivery/input_primitives.h"
#include "platform/sim/sim_chat_client.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/offline_doubles.h"

namespace quelora {
namespace {

using platform::MouseMessage;
using platform::WindowHandle;
using platform::sim::SimDesktop;
using platform::sim::SimKeyEvent;

// Runs the click and keystroke primitives against a simulated desktop that records posted mouse
// messages, key events, pauses, thread attachments, the z-order and the foreground window. A
// ClientForeground takes the foreground for the client, keys are sent while it is held, and its
// end undoes the attachments and returns the foreground to the window that had it. The tests set
// up who owns the foreground first, run the block, then read the records.
constexpr std::uint32_t kClientThread = 7000;
// Never passed to the desktop here: it has to equal the id the simulation reports for the calling
// thread, as kClientThread has to equal that of the added chat client.
constexpr std::uint32_t kDaemonThread = 100;
constexpr std::uint32_t kUserThread = 4242;

// Members are initialised in the order they are declared: os needs desktop and http, and chat
// needs desktop and client, so these must stay above them.
struct PrimitivesTest : ::testing::Test {
  SimDesktop desktop;
  platform::sim::SimChatClient client;
  NoHttp http;
  platform::Platform os = desktop.platform(http);
  WindowHandle chat = desktop.add_chat_client(client, 3, {0, 0, 1100, 750});

  // The thread decides the scenario: kUserThread stands for another program, kClientThread for a
  // second window of the client. The window is only added; a test that wants it in the foreground
  // sets that itself.
  WindowHandle add_user_window(std::uint32_t thread) {
    platform::sim::SimWindow window;
    window.class_name = "Notepad";
    window.title = "notes";
    window.rect = {0, 0, 400, 300};
    window.thread_id = thread;
    return desktop.add_window(window);
  }

  // The keystrokes of one send attempt: foreground, Ctrl+V, Enter, foreground handed back.
  void paste_and_enter() {
    // Lives until the helper returns, so callers see the state after the foreground was handed
    // back.
    const ClientForeground foreground(os, chat);
    // A failed ASSERT leaves only this helper, not the calling test; the destructor of foreground
    // still runs.
    ASSERT_TRUE(foreground.held());
    const KeySender send = [&](std::uint8_t key, bool up) { os.input.key_event(key, up); };
    press_paste(os, send);
    press_enter(os, send);
  }
};

TEST_F(PrimitivesTest, ClickPacksTruncatedPointAndPausesAfterEachMessage) {
  post_click_client_point(os, chat, 300.9, 200.2);

  const auto& posted = desktop.posted_mouse();
  ASSERT_EQ(posted.size(), 2u);
  // Button down must come before button up; the same point goes with both, cut to whole pixels, so
  // 300.9 gives 300 and not 301.
  EXPECT_EQ(posted[0].message, MouseMessage::left_down);
  EXPECT_EQ(posted[1].message, MouseMessage::left_up);
  for (const auto& message : posted) {
    EXPECT_EQ(message.window, chat);
    EXPECT_EQ(message.x, 300);
    EXPECT_EQ(message.y, 200);
  }
  EXPECT_EQ(desktop.clock.sleeps(), (std::vector<double>{0.02, 0.03}));
}

// Where the client counts a capture point: from its client area's origin, in logical pixels
// when it is not per-monitor aware; and the click comes back to the same place of its frame.
TEST(ClientCoordinates, ClickGoesToTheClientsOwnCoordinates) {
  using platform::DpiAwareness;
  const struct {
    const char* name;
    int client_left, client_top;
    DpiAwareness awareness;
    int monitor_dpi, system_dpi;
    // The client offset comes off first, then the scale is applied, and the fraction is cut last.
    // Unaware at 125 % with a frame: (300.9 - 10) * 96 / 120 = 232.72, posted as 232. System
    // aware: 300.9 * 144 / 96 = 451.35, posted as 451; cutting before scaling would give 450.
    int x, y;  // posted for the capture point (300.9, 200.2)
  } cases[] = {
      {"origins agree, per-monitor aware", 0, 0, DpiAwareness::per_monitor, 144, 96, 300, 200},
      {"a title bar and borders", 8, 31, DpiAwareness::per_monitor, 96, 96, 292, 169},
      {"unaware at 150 %", 0, 0, DpiAwareness::unaware, 144, 96, 200, 133},
      {"unaware at 125 % with a frame", 10, 40, DpiAwareness::unaware, 120, 96, 232, 128},
      {"system aware at 150 % on a 100 % monitor", 0, 0, DpiAwareness::system_aware, 96, 144, 451, 300},
      {"system aware on a monitor of the system DPI", 0, 0, DpiAwareness::system_aware, 144, 144, 300, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimDesktop desktop;
    desktop.set_monitor_dpi(c.monitor_dpi);
    desktop.set_system_dpi(c.system_dpi);
    platform::sim::SimChatClient client;
    // The window stands away from the screen's origin, yet (200, 100) appears in none of the
    // expected points: capture points count from the window, not the screen.
    const WindowHandle chat = desktop.add_chat_client(client, 4, {200, 100, 1300, 850});
    desktop.find(chat)->client_left = c.client_left;
    desktop.find(chat)->client_top = c.client_top;
    desktop.find(chat)->awareness = c.awareness;
    NoHttp http;
    platform::Platform os = desktop.platform(http);

    post_click_client_point(os, chat, 300.9, 200.2);

    ASSERT_EQ(desktop.posted_mouse().size(), 2u);
    EXPECT_EQ(desktop.posted_mouse()[1].x, c.x);
    EXPECT_EQ(desktop.posted_mouse()[1].y, c.y);
  }
}

TEST_F(PrimitivesTest, KeystrokeBlockPastesPressesEnterAndHandsForegroundBack) {
  const WindowHandle user = add_user_window(kUserThread);
  desktop.set_foreground(user);
  // Foreground and z-order are set separately in the simulation, so the user's window is also
  // raised to the top.
  desktop.bring_to_top(user);

  paste_and_enter();

  // Pairs of virtual key and key-up flag: Ctrl (17) goes down before V (86) and up after it, so
  // that V arrives as a paste; Enter (13) follows only once both are released.
  const std::vector<std::pair<std::uint8_t, bool>> expected_keys = {{17, false}, {86, false}, {86, true},
                                                                    {17, true},  {13, false}, {13, true}};
  ASSERT_EQ(desktop.key_events().size(), expected_keys.size());
  for (std::size_t i = 0; i < expected_keys.size(); ++i) {
    const SimKeyEvent& event = desktop.key_events()[i];
    EXPECT_EQ(event.virtual_key, expected_keys[i].first) << i;
    EXPECT_EQ(event.key_up, expected_keys[i].second) << i;
    EXPECT_EQ(event.foreground, chat) << "every key reaches the client";
  }
  // Covers the whole block, 0.08 s in all, so a pause added or moved in taking the foreground,
  // pasting or pressing Enter shows up here.
  EXPECT_EQ(desktop.clock.sleeps(), (std::vector<double>{0.01, 0.01, 0.02, 0.01, 0.03}));
  EXPECT_EQ(desktop.foreground_window(), user);
  EXPECT_EQ(desktop.z_order().back(), chat) << "the client goes to the bottom";

  // Attached user thread first, then the daemon's; detached in the same order.
  const std::vector<platform::sim::SimAttachCall> calls = desktop.attach_calls();
  // Two attachments and their two undoings; the count is asserted first because the entries are
  // then read by index.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].from, kUserThread);
  EXPECT_TRUE(calls[0].attach);
  EXPECT_EQ(calls[1].from, kDaemonThread);
  EXPECT_TRUE(calls[1].attach);
  EXPECT_EQ(calls[2].from, kUserThread);
  EXPECT_FALSE(calls[2].attach);
  EXPECT_EQ(calls[3].from, kDaemonThread);
  EXPECT_FALSE(calls[3].attach);
  for (const auto& call : calls) EXPECT_EQ(call.to, kClientThread);
  EXPECT_TRUE(desktop.attached().empty());
}

TEST_F(PrimitivesTest, WithoutForegroundWindowOnlyTheDaemonThreadIsAttachedAndNothingIsHandedBack) {
  const WindowHandle other = add_user_window(kUserThread);
  // Raised but not made the foreground window: the desktop has no foreground owner, hence no user
  // thread to join and no window to give the foreground back to.
  desktop.bring_to_top(other);

  paste_and_enter();

  ASSERT_EQ(desktop.attach_calls().size(), 2u);
  EXPECT_EQ(desktop.attach_calls()[0].from, kDaemonThread);
  EXPECT_EQ(desktop.foreground_window(), chat);
  EXPECT_EQ(desktop.z_order().front(), chat) << "not moved down the z-order";
  EXPECT_TRUE(desktop.attached().empty());
}

TEST_F(PrimitivesTest, ClientAlreadyInForegroundKeepsItAndItsPlace) {
  // The client owns the foreground before the block starts, so there is nothing to return and it
  // must not be sent to the bottom.
  desktop.set_foreground_window(chat);
  const WindowHandle other = add_user_window(kUserThread);

  paste_and_enter();

  EXPECT_EQ(desktop.foreground_window(), chat);
  EXPECT_EQ(desktop.z_order().front(), chat);
  EXPECT_EQ(desktop.z_order().back(), other);
  ASSERT_EQ(desktop.attach_calls().size(), 2u) << "the user's thread is the client's: only the daemon's is joined";
  EXPECT_EQ(desktop.attach_calls()[0].from, kDaemonThread);
}

TEST_F(PrimitivesTest, UserWindowOnTheClientThreadAttachesOnlyTheDaemonThread) {
  // The sibling shares the client's thread, so joining that thread to itself is left out, but the
  // sibling still gets the foreground back.
  const WindowHandle sibling = add_user_window(kClientThread);
  desktop.set_foreground(sibling);

  paste_and_enter();

  ASSERT_EQ(desktop.attach_calls().size(), 2u);
  EXPECT_EQ(desktop.attach_calls()[0].from, kDaemonThread);
  EXPECT_TRUE(desktop.attach_calls()[0].attach);
  EXPECT_EQ(desktop.attach_calls()[1].from, kDaemonThread);
  EXPECT_FALSE(desktop.attach_calls()[1].attach);
  EXPECT_EQ(desktop.foreground_window(), sibling);
}

TEST_F(PrimitivesTest, RefusedAttachmentsAreNotUndoneAndTheKeysStillGoOut) {
  const WindowHandle user = add_user_window(kUserThread);
  desktop.set_foreground(user);
  desktop.refuse_attach(true);

  paste_and_enter();

  // Refused calls are recorded too: two attempts and no detach, where a successful run has four
  // entries.
  ASSERT_EQ(desktop.attach_calls().size(), 2u);
  for (const auto& call : desktop.attach_calls()) EXPECT_TRUE(call.attach);
  EXPECT_EQ(desktop.key_events().size(), 6u);
  EXPECT_EQ(desktop.foreground_window(), user);
}

TEST_F(PrimitivesTest, ARefusedForegroundIsNotHeldAndTheOwnersWindowKeepsIt) {
  const WindowHandle user = add_user_window(kUserThread);
  desktop.set_foreground(user);
  desktop.refuse_foreground(true);
  {
    // The inner scope ends the object before the checks below. paste_and_enter is not used because
    // it asserts that the foreground is held.
    const ClientForeground foreground(os, chat);
    EXPECT_FALSE(foreground.held());
  }
  EXPECT_EQ(desktop.foreground_window(), user);
  EXPECT_TRUE(desktop.attached().empty());
}

TEST_F(PrimitivesTest, AForegroundTakenBackMidwayIsNoLongerHeld) {
  const WindowHandle user = add_user_window(kUserThread);
  desktop.set_foreground(user);
  const ClientForeground foreground(os, chat);
  ASSERT_TRUE(foreground.held());
  desktop.set_foreground(user);  // the owner clicks into another window
  // held() reports the present state, not the result of the constructor, so it can be asked again
  // between keys.
  EXPECT_FALSE(foreground.held());
}

TEST_F(PrimitivesTest, TheWindowHandedBackIsTheOneTheOwnerHadWhenTheForegroundWasTaken) {
  const WindowHandle earlier = add_user_window(kUserThread);
  // A different thread from the earlier window's, so the two windows count as separate programs.
  const WindowHandle now = add_user_window(kUserThread + 1);
  desktop.set_foreground(earlier);
  desktop.set_foreground(now);  // the owner moved on before the send's keys
  ClientForeground foreground(os, chat);
  ASSERT_TRUE(foreground.held());
  // Called explicitly because its result tells whether the owner's window got the foreground; a
  // destructor could not report that.
  EXPECT_TRUE(foreground.give_back());
  EXPECT_EQ(desktop.foreground_window(), now);
  EXPECT_TRUE(desktop.attached().empty()) << "attachments undone at the hand-back, not later";

  ClientForeground refused(os, chat);
  // Refused only after the foreground was taken, so it is the hand-back that fails and not the
  // taking.
  desktop.refuse_foreground(true);
  EXPECT_FALSE(refused.give_back()) << "the owner's window did not get the foreground back";
}

}  // namespace
}  // namespace quelora
