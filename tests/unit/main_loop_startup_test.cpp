/*
 * Checks that one daemon at a time can claim a folder. A claim takes a named mutex derived from
 * the folder and hands back a holder; while that holder lives, a further claim on the folder waits
 * on the clock and, if it runs out of time, writes the reason to the startup error file. Clock and
 * mutexes are simulated, so the waits take no real time, while the files are real ones in a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/single_instance.h"
#include "daemon/core/folder_claim.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_named_mutexes.h"
#include "tests/support/temp_dir.h"

namespace quelora {
namespace {

using Outcome = platform::MutexClaim::Outcome;

std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class FolderClaimTest : public ::testing::Test {
 protected:
  TempDir dir;
  platform::sim::SimClock clock;
  platform::sim::SimNamedMutexes mutexes;
  SharedFiles files = shared_files_in(dir.path());
};

TEST_F(FolderClaimTest, ASecondDaemonInTheFolderWaitsThenLeavesItsReason) {
  // The result must stay in scope: its holder keeps the folder claimed while the second daemon
  // tries.
  const auto first = claim_daemon_folder(mutexes, clock, files);
  ASSERT_EQ(first.outcome, Outcome::taken);
  EXPECT_FALSE(std::filesystem::exists(files.startup_error));

  const double started = clock.now();
  // The same folder spelt with a trailing separator is the same folder.
  const auto second = claim_daemon_folder(mutexes, clock, shared_files_in(dir.path() / ""));
  EXPECT_EQ(second.outcome, Outcome::held_elsewhere);
  EXPECT_EQ(second.holder, nullptr);
  EXPECT_GE(clock.now() - started, kFolderClaimWaitSeconds);
  EXPECT_LE(clock.now() - started, kFolderClaimWaitSeconds + 0.2);
  // The file starts with the UTF-8 byte order mark and uses \r\n line ends; the comparison is
  // exact, so a change to either fails here.
  EXPECT_EQ(read_all(files.startup_error), std::string("\xEF\xBB\xBF") +
                                               "Quelora 回复程序无法启动 / the reply daemon could not start:\r\n" +
                                               kDaemonAlreadyRunningError + "\r\n");
  EXPECT_FALSE(std::filesystem::exists(files.run_log)) << "the second daemon leaves the run log alone";
}

TEST_F(FolderClaimTest, ARestartGetsTheFolderOnceThePreviousDaemonHasEnded) {
  auto previous = claim_daemon_folder(mutexes, clock, files);
  ASSERT_EQ(previous.outcome, Outcome::taken);
  // Scheduled before the second claim because that call blocks: its waiting moves the simulated
  // clock past 1.0, which runs the release in the middle of the wait.
  clock.schedule_in(1.0, [&] { previous.holder.reset(); });  // the terminated daemon ends a second later
  const auto next = claim_daemon_folder(mutexes, clock, files);
  EXPECT_EQ(next.outcome, Outcome::taken);
  EXPECT_NE(next.holder, nullptr);
  EXPECT_FALSE(std::filesystem::exists(files.startup_error));
}

TEST_F(FolderClaimTest, DaemonsInOtherFoldersAndThePanelDoNotCount) {
  TempDir other;
  const auto here = claim_daemon_folder(mutexes, clock, files);
  const auto there = claim_daemon_folder(mutexes, clock, shared_files_in(other.path()));
  // Uses the same folder as the first claim, so only the instance part of the mutex name keeps the
  // two apart.
  const auto panel = mutexes.try_take(single_instance_mutex_name(kPanelInstance, dir.path()));
  EXPECT_EQ(here.outcome, Outcome::taken);
  EXPECT_EQ(there.outcome, Outcome::taken);
  EXPECT_EQ(panel.outcome, Outcome::taken);
}

}  // namespace
}  // namespace quelora
