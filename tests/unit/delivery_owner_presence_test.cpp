// Waiting for the owner: quiet before acting, the bound on the wait, the daemon's own keys
// not taken for the owner's, the locked session and away mode, in virtual time with the
// simulated desktop's last-input time.
#include "daemon/delivery/owner_presence.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/session_lock_lines.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/offline_doubles.h"
#include "tests/support/temp_dir.h"

namespace quelora {
namespace {

using platform::sim::SimDesktop;

class OwnerPresenceTest : public ::testing::Test {
 protected:
  TempDir dir;
  SimDesktop desktop;
  NoHttp http;
  NoOcr ocr;
  platform::Platform os = desktop.platform(http);
  RunLog log{dir.path() / "quelora_bot_dev.log", desktop.clock};
  DaemonContext ctx{os, ocr, log, shared_files_in(dir.path()), {}};

  double now() { return desktop.clock.now(); }

  // The owner presses a key every `every` seconds from now until `until` seconds from now.
  void owner_types_for(double until, double every = 0.5) {
    desktop.owner_input();
    for (double at = every; at <= until + 1e-9; at += every)
      desktop.clock.schedule_in(at, [this] { desktop.owner_input(); });
  }

  // Ctrl+V and Enter as the keystroke block presses them, marked as the daemon's own.
  void daemon_types() {
    OwnKeystrokes own(ctx);
    for (std::uint8_t key : {17, 86}) own.key(key, false);
    desktop.clock.sleep(0.01);
    for (std::uint8_t key : {86, 17}) own.key(key, true);
    desktop.clock.sleep(0.02);
    own.key(13, false);
    desktop.clock.sleep(0.01);
    own.key(13, true);
    desktop.clock.sleep(0.03);
  }

  std::size_t logged(const std::string& needle) {
    std::ifstream in(ctx.files.run_log, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t count = 0;
    for (std::size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) ++count;
    return count;
  }
};

TEST_F(OwnerPresenceTest, WaitsForQuietAndGivesUpAtTheBound) {
  struct Case {
    const char* what;
    double typing_for;  // seconds of typing from the call on; < 0: last input 10 min ago
    double quiet, wait_max;
    OwnerGate gate;
    double waited;
  };
  const std::vector<Case> cases{
      {"owner away", -1, 1.5, 20, OwnerGate::clear, 0.0},
      {"one key just now", 0, 1.5, 20, OwnerGate::clear_after_wait, 1.5},
      {"typing 5 s", 5.0, 1.5, 20, OwnerGate::clear_after_wait, 5.0 + 1.5},
      {"typing past the bound", 30.0, 1.5, 20, OwnerGate::owner_busy, 20.0},
      {"waiting off", 30.0, 0.0, 20, OwnerGate::clear, 0.0},
      {"no wait allowed", 30.0, 1.5, 0, OwnerGate::owner_busy, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    desktop.clock.sleep(600.0);  // earlier typing of another case lies far back
    if (c.typing_for >= 0) owner_types_for(c.typing_for);
    const double start = now();
    const OwnerGate gate = wait_for_owner_quiet(ctx, {c.quiet, c.wait_max, 0}, "回复【张三】");
    EXPECT_EQ(gate, c.gate);
    EXPECT_NEAR(now() - start, c.waited, 1e-5);
  }
  // One line when a wait begins, one when it gives up; nothing when no wait was needed.
  EXPECT_EQ(logged("⏳ [等待主人空闲] 主人正在使用键盘鼠标，回复【张三】等主人停手 1.5 秒后再做（最多等 20.0 秒）"), 3u);
  EXPECT_EQ(logged("⏸️ [让行主人] 主人持续使用键盘鼠标已等待 20.0 "
                   "秒，回复【张三】留到之后的循环再做"),
            1u);
  EXPECT_EQ(logged("⏸️"), 2u);
}

TEST_F(OwnerPresenceTest, TheDaemonsOwnKeystrokesAreNotTheOwners) {
  desktop.clock.sleep(5.0);
  desktop.owner_input();     // the owner's last touch,
  desktop.clock.sleep(0.1);  // just before the daemon's keys
  daemon_types();            // keys from +0.10 to +0.14 s, done at +0.17 s
  desktop.clock.sleep(0.5);
  // The last input the system knows is the daemon's Enter; the owner's is older.
  EXPECT_NEAR(*desktop.seconds_since_last_input(), 0.53, 1e-5);
  EXPECT_NEAR(*owner_idle_seconds(ctx), 0.67, 1e-5);

  // A second send soon after the first waits only for the owner, not for its own keys.
  desktop.clock.sleep(1.0);
  daemon_types();
  const double start = now();
  EXPECT_EQ(wait_for_owner_quiet(ctx, {1.5, 20, 0}, "回复【张三】"), OwnerGate::clear);
  EXPECT_EQ(now(), start);

  // Input after the daemon's keys is the owner's again.
  desktop.clock.sleep(1.0);
  desktop.owner_input();
  desktop.clock.sleep(0.2);
  EXPECT_NEAR(*owner_idle_seconds(ctx), 0.2, 1e-5);
}

TEST_F(OwnerPresenceTest, ALockedSessionIsLoggedOncePerLockAndStopsEveryAction) {
  desktop.set_session_locked(true);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(session_accepts_input(ctx));
  EXPECT_EQ(wait_for_owner_quiet(ctx, {1.5, 20, 0}, "回复【张三】"), OwnerGate::locked);
  EXPECT_FALSE(owner_allows_replies(ctx, {}));
  EXPECT_EQ(logged(kSessionLockedLine), 1u);

  desktop.set_session_locked(false);
  EXPECT_TRUE(session_accepts_input(ctx));
  EXPECT_TRUE(owner_allows_replies(ctx, {}));
  EXPECT_EQ(logged(kSessionUnlockedLine), 1u);

  desktop.set_session_locked(true);
  EXPECT_FALSE(session_accepts_input(ctx));
  EXPECT_EQ(logged(kSessionLockedLine), 2u);
}

TEST_F(OwnerPresenceTest, ALockDuringTheWaitEndsIt) {
  owner_types_for(30.0);
  desktop.clock.schedule_in(4.0, [this] { desktop.set_session_locked(true); });
  const double start = now();
  EXPECT_EQ(wait_for_owner_quiet(ctx, {1.5, 20, 0}, "回复【张三】"), OwnerGate::locked);
  EXPECT_LE(now() - start, 4.0 + 1.5 + 1e-5) << "noticed at the next look, not after the 20 s bound";
}

TEST_F(OwnerPresenceTest, AwayModeRepliesOnlyAfterTheOwnerHasBeenAwayLongEnough) {
  const OwnerPresenceSettings away_10_min{1.5, 20, 10};
  desktop.owner_input();
  desktop.clock.sleep(5 * 60.0);
  EXPECT_TRUE(owner_allows_replies(ctx, {1.5, 20, 0})) << "away mode off";
  EXPECT_FALSE(owner_allows_replies(ctx, away_10_min));
  EXPECT_EQ(wait_for_owner_quiet(ctx, away_10_min, "回复【张三】"), OwnerGate::owner_present);
  EXPECT_EQ(logged("🙋 [主人在场]"), 1u) << "one line for the stretch of presence";

  desktop.clock.sleep(5 * 60.0);
  EXPECT_TRUE(owner_allows_replies(ctx, away_10_min));
  // The daemon's own reply does not make the owner look present.
  daemon_types();
  desktop.clock.sleep(1.0);
  EXPECT_TRUE(owner_allows_replies(ctx, away_10_min));

  desktop.owner_input();
  EXPECT_FALSE(owner_allows_replies(ctx, away_10_min));
  EXPECT_EQ(logged("🙋 [主人在场]"), 2u);
}

}  // namespace
}  // namespace quelora
