/*
 * Checks that the run log moves to a .1 file at its size limit without splitting or losing an
 * entry. Entries have a fixed length, so file sizes alone tell how many each file holds. Before an
 * entry that would pass the limit, the full log is renamed over the older .1 and a new one begins
 * with the last known client and lock states. If the rename is refused, logging goes on in the
 * same file and the rotation is tried again later, measured on the simulated clock.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "daemon/core/run_log.h"
#include "platform/sim/sim_clock.h"
#include "tests/support/temp_dir.h"

namespace quelora {
namespace {

// Binary mode keeps CR LF as two bytes on Windows, which the size and offset checks depend on. A
// missing file reads as an empty string.
std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every line of a log file whole: a timestamp, a message and CR LF.
bool whole_entries(const std::string& text) {
  // An empty text passes, so the tests that use this check the sizes as well.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    // The timestamp is 21 characters with its brackets, which puts the closing bracket at offset
    // 20 and the blank at 21.
    if (end == std::string::npos || text.compare(at, 1, "[") != 0 || text.compare(at + 20, 2, "] ") != 0) return false;
    at = end + 2;
  }
  return true;
}

// The paths are built from dir, so dir has to stay declared before them. An entry is 32 bytes only
// if its message has exactly 8 characters, which is why the messages are padded, as in "locked!!".
class RunLogRotationTest : public ::testing::Test {
 protected:
  TempDir dir;
  platform::sim::SimClock clock;
  std::filesystem::path file = dir.path() / "quelora_bot_dev.log";
  std::filesystem::path old = dir.path() / "quelora_bot_dev.log.1";
  // One entry: the 21-character timestamp, a blank, the message and CR LF.
  static constexpr std::size_t kEntry = 21 + 1 + 8 + 2;
};

TEST_F(RunLogRotationTest, AnEntryThatWouldPassTheLimitGoesWholeIntoANewLog) {
  RunLog log(file, clock, 4 * kEntry);
  for (int i = 0; i < 4; ++i) log.log("entry-0" + std::to_string(i));
  EXPECT_EQ(std::filesystem::file_size(file), 4 * kEntry) << "up to the limit exactly, one file";
  EXPECT_FALSE(std::filesystem::exists(old));
  log.log("entry-04");
  const std::string rotated = read_all(old);
  const std::string current = read_all(file);
  EXPECT_EQ(rotated.size(), 4 * kEntry);
  EXPECT_NE(rotated.find("entry-03\r\n"), std::string::npos);
  EXPECT_EQ(current.size(), kEntry);
  EXPECT_NE(current.find("entry-04\r\n"), std::string::npos);
  EXPECT_TRUE(whole_entries(rotated) && whole_entries(current)) << rotated << "|" << current;

  // The new log already holds entry-04. Entries 05 to 07 fill it to four, and entry-08 rotates it,
  // so .1 now holds 04 to 07.
  for (int i = 5; i < 9; ++i) log.log("entry-0" + std::to_string(i));
  EXPECT_NE(read_all(old).find("entry-07"), std::string::npos) << "the older .1 is replaced";
  EXPECT_EQ(read_all(old).find("entry-03"), std::string::npos);
}

TEST_F(RunLogRotationTest, EachNewLogStartsWithTheLatestClientAndLockLines) {
  RunLog log(file, clock, 5 * kEntry);
  log.log_state(LogState::session_lock, "locked!!");
  log.log_state(LogState::client_window, "client-1");
  log.log_state(LogState::client_window, "client-1");  // unchanged: not written again
  log.log_state(LogState::session_lock, "unlocked");
  log.log_state(LogState::client_window, "client-0");
  // Five calls but four entries, as the repeated client-1 is skipped. entry-05 then fills the log
  // to its limit of five, and entry-06 starts the new one behind the two state lines.
  EXPECT_EQ(read_all(file).size(), 4 * kEntry);
  log.log("entry-05");
  log.log("entry-06");
  const std::string current = read_all(file);
  EXPECT_EQ(current.size(), 3 * kEntry) << current;
  // The message starts at offset 22, after the timestamp and the blank. The order is fixed:
  // "unlocked" was logged before "client-0" but follows it here.
  EXPECT_EQ(current.substr(22, 8), "client-0") << "the client's state first, then the lock's";
  EXPECT_EQ(current.substr(kEntry + 22, 8), "unlocked");
  EXPECT_EQ(current.substr(2 * kEntry + 22, 8), "entry-06");
  EXPECT_TRUE(whole_entries(current));
}

TEST_F(RunLogRotationTest, AStateChangeThatRotatesFollowsTheStateAsItWas) {
  RunLog log(file, clock, 2 * kEntry);
  log.log_state(LogState::session_lock, "locked!!");
  log.log("entry-01");
  // The third entry passes the limit of two. The new log must open with the lock state before this
  // change; if the stored state were updated before rotating, "unlocked" would appear twice and
  // the old state would be lost.
  log.log_state(LogState::session_lock, "unlocked");
  const std::string current = read_all(file);
  ASSERT_EQ(current.size(), 2 * kEntry) << current;
  EXPECT_EQ(current.substr(22, 8), "locked!!");
  EXPECT_EQ(current.substr(kEntry + 22, 8), "unlocked");
}

TEST_F(RunLogRotationTest, AtTheRealLimitAFullLogMovesAsAWhole) {
  const std::string filler(kRunLogRotateBytes - kEntry - 1, 'x');
  // The temporary stream closes at the end of this statement, so the bytes are on disk before
  // RunLog opens the file. The log has to count what is already there: filler plus one entry is
  // one byte below the limit.
  std::ofstream(file, std::ios::binary) << filler;
  RunLog log(file, clock);
  log.log("entry-01");
  EXPECT_FALSE(std::filesystem::exists(old)) << "8 MB minus one byte";
  log.log("entry-02");
  EXPECT_EQ(std::filesystem::file_size(old), filler.size() + kEntry);
  EXPECT_EQ(std::filesystem::file_size(file), kEntry);
}

TEST_F(RunLogRotationTest, ARefusedRotationLosesNothingAndIsTriedAgainAMinuteLater) {
  RunLog log(file, clock, 2 * kEntry);
  std::filesystem::create_directories(old / "in-the-way");  // a non-empty folder cannot be replaced
  for (int i = 0; i < 4; ++i) log.log("entry-0" + std::to_string(i));
  EXPECT_EQ(std::filesystem::file_size(file), 4 * kEntry);
  // The obstacle is gone from here on, so when no rotation happens 30 s later, only the waiting
  // time can be the reason. After 61 s the file, grown to five entries, moves as a whole.
  std::filesystem::remove_all(old);
  clock.sleep(30.0);
  log.log("entry-04");
  EXPECT_FALSE(std::filesystem::exists(old)) << "not before a minute has passed";
  clock.sleep(31.0);
  log.log("entry-05");
  EXPECT_EQ(std::filesystem::file_size(old), 5 * kEntry);
  EXPECT_EQ(std::filesystem::file_size(file), kEntry);
}

}  // namespace
}  // namespace quelora
