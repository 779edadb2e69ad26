// The panel's log reading and view stay bounded: the first read, a burst, a rotated log, a
// log of several GiB, and the window's text.
#include <gtest/gtest.h>

#include <fstream>

#include "panel/logic/log_tail.h"
#include "panel/logic/log_view.h"
#include "tests/support/temp_dir.h"

namespace quelora::panel {
namespace {

// "[t] line 000042" padded with dots to `length` bytes, CR LF included.
std::string numbered_line(int number, std::size_t length) {
  char head[32];
  std::snprintf(head, sizeof head, "[t] line %06d", number);
  std::string line = head;
  // Two bytes are kept for CR LF. The length must be at least 17, or the 15-character label would
  // be cut.
  line.resize(length - 2, '.');
  return line + "\r\n";
}

// A final LF does not produce an empty last element, so the count equals the number of lines; a
// last line without LF is still included.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

class LogBoundsTest : public ::testing::Test {
 protected:
  void append(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::app) << bytes;
  }
  // Lines numbered from `first`, `count` of them.
  void append_lines(const std::filesystem::path& file, int first, int count, std::size_t length) {
    std::string bytes;
    for (int i = first; i < first + count; ++i) bytes += numbered_line(i, length);
    append(file, bytes);
  }

  TempDir dir;
  std::filesystem::path log = dir.path() / "quelora_bot_dev.log";
  std::filesystem::path old = dir.path() / "quelora_bot_dev.log.1";
  LogTail tail;
};

TEST_F(LogBoundsTest, TheFirstReadTakesTheLast256KBFromALineStart) {
  const struct {
    std::size_t line_length;
    std::size_t lines_shown;
  } cases[] = {
      {32, 8192},  // 256 KB is a whole number of lines: the cut falls on a line start
      {33, 7943},  // the cut falls inside a line, which is left out
  };
  for (const auto& c : cases) {
    std::filesystem::remove(log);
    // Each case needs a new tail, because a used one remembers its position and would not make a
    // first read.
    LogTail fresh;
    append_lines(log, 0, 20000, c.line_length);
    // 262144 / 32 is exactly 8192 lines. 262144 / 33 is 7943 lines and a remainder, and that
    // partial line is dropped, so the first one shown is 20000 - 7943 = 12057.
    const auto chunk = read_new_log_text(fresh, log);
    const auto lines = split_lines(chunk.text);
    ASSERT_EQ(lines.size(), c.lines_shown) << c.line_length;
    EXPECT_EQ(lines.front(), numbered_line(20000 - static_cast<int>(c.lines_shown), c.line_length).substr(0, c.line_length - 2));
    EXPECT_EQ(lines.back().substr(0, 15), "[t] line 019999");
    // The position moves to the end of the file even when the start of the read was discarded.
    EXPECT_EQ(fresh.log_pos, std::filesystem::file_size(log));
    append(log, "[t] next\r\n");
    EXPECT_EQ(read_new_log_text(fresh, log).text, "[t] next\n");
  }
}

TEST_F(LogBoundsTest, ALastLineLongerThanTheFirstReadIsLeftOutUntilTheNextLineStarts) {
  // The last 256 KB lie wholly inside the run of x, so the read finds no line start and returns
  // nothing.
  append(log, "[t] short\r\n" + std::string(300 * 1024, 'x'));
  EXPECT_EQ(read_new_log_text(tail, log).text, "");
  // The yyy still belongs to the skipped line. The tail must remember that it stopped inside a
  // line, or this remainder would appear as a line of its own.
  append(log, "yyy\r\n[t] after\r\n");
  EXPECT_EQ(read_new_log_text(tail, log).text, "[t] after\n");
}

// A log between 2 and 4 GiB (sparse: it takes no disk) read at its end.
TEST_F(LogBoundsTest, ALogOfSeveralGiBIsReadAtItsEnd) {
  constexpr std::uint64_t kSize = 3584ull * 1024 * 1024;  // 3.5 GiB: past 2^31, under 2^32
  { std::ofstream(log, std::ios::binary) << ""; }
  std::filesystem::resize_file(log, kSize);
  // These 400,000 bytes exceed the first read, so none of the sparse zeros before them reach the
  // text.
  append_lines(log, 0, 10000, 40);
  const auto chunk = read_new_log_text(tail, log);
  const auto lines = split_lines(chunk.text);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(0, 15), "[t] line 009999");
  // Integer division drops the partial line at the cut: 262144 / 40 gives 6553.
  EXPECT_EQ(lines.size(), kFirstLogReadBytes / 40);
  EXPECT_EQ(tail.log_pos, kSize + 10000 * 40);
  append(log, "[t] more\r\n");
  EXPECT_EQ(read_new_log_text(tail, log).text, "[t] more\n");
}

TEST_F(LogBoundsTest, MoreThanAReadTakesLeavesAGapAndStartsAtALineStart) {
  append_lines(log, 0, 10, 50);
  // This read moves the tail to the end, so the next one is bound by the follow-up limit and not
  // by that of the first read.
  read_new_log_text(tail, log);
  append_lines(log, 10, 30000, 50);  // 1.5 MB in one go
  const auto chunk = read_new_log_text(tail, log);
  EXPECT_TRUE(chunk.gap);
  EXPECT_FALSE(chunk.restarted);
  const auto lines = split_lines(chunk.text);
  EXPECT_EQ(lines.size(), kMaxLogReadBytes / 50);
  EXPECT_EQ(lines.front().substr(0, 4), "[t] ");
  EXPECT_EQ(lines.back().substr(0, 15), "[t] line 030009");
  append(log, "[t] then\r\n");
  const auto next = read_new_log_text(tail, log);
  // The gap flag describes a single read and does not carry over to the next.
  EXPECT_FALSE(next.gap);
  EXPECT_EQ(next.text, "[t] then\n");
}

TEST_F(LogBoundsTest, ARotatedLogIsFinishedBeforeTheNewOneIsFollowed) {
  append(log, "[t] one\r\n");
  read_new_log_text(tail, log);
  append(log, "[t] two, written before the rotation\r\n");
  std::filesystem::rename(log, old);
  append(log, "[t] three\r\n");
  // One read joins both files: the rest of the renamed log from the remembered position, then the
  // new log from its start. Nothing was lost, so it is no restart.
  auto chunk = read_new_log_text(tail, log);
  EXPECT_FALSE(chunk.restarted);
  EXPECT_EQ(chunk.text, "[t] two, written before the rotation\n[t] three\n");
  append(log, "[t] four\r\n");
  EXPECT_EQ(read_new_log_text(tail, log).text, "[t] four\n") << "the new log is followed";

  // Rotated again, and this time the new log has grown past the old position by the next read.
  std::filesystem::rename(log, old);
  // The old position was 21 bytes and the new log already has 120, so a check for a shrunken file
  // would miss this rotation and skip the first lines.
  append_lines(log, 0, 3, 40);
  chunk = read_new_log_text(tail, log);
  EXPECT_FALSE(chunk.restarted);
  EXPECT_EQ(split_lines(chunk.text).size(), 3u);
}

TEST_F(LogBoundsTest, ALogReplacedByAnotherFileOfAnyLengthStartsOver) {
  append(log, "[t] first\r\n");
  read_new_log_text(tail, log);
  // The content grows from 11 to 33 bytes and no rotated file appears, so neither size nor a
  // rename gives the replacement away.
  std::ofstream(log, std::ios::binary | std::ios::trunc) << "[t] a different and longer line\r\n";
  const auto chunk = read_new_log_text(tail, log);
  EXPECT_TRUE(chunk.restarted);
  EXPECT_EQ(chunk.text, "[t] a different and longer line\n");
}

TEST_F(LogBoundsTest, ClearingEmptiesTheLogAndItsRotatedPart) {
  append(old, "[t] older\r\n");
  append(log, "[t] newer\r\n");
  read_new_log_text(tail, log);
  ASSERT_TRUE(clear_log_file(tail, log));
  // The files are emptied and not deleted.
  EXPECT_EQ(std::filesystem::file_size(log), 0u);
  EXPECT_EQ(std::filesystem::file_size(old), 0u);
  std::filesystem::remove(old);
  ASSERT_TRUE(clear_log_file(tail, log));
  EXPECT_FALSE(std::filesystem::exists(old)) << "no rotated part is made up";
}

TEST(LogView, KeepsAtMost1MBCutAtALineStartAndTellsTheWindowWhatToDrop) {
  LogView view;
  // 100-byte lines with a Chinese character and an emoji: 3 + 4 bytes, 1 + 2 window units.
  std::string line = "[t] 好🚀";
  // The resize counts bytes: 4 for the prefix, 7 for the two characters and 88 dots make 99, and
  // the LF completes 100.
  line.resize(99, '.');
  line += '\n';
  std::size_t shown_units = 0;
  // Thirty bursts of 100,000 bytes come to 3 MB, enough to pass the 1 MB limit and trim more than
  // once.
  for (int burst = 0; burst < 30; ++burst) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += line;
    const auto update = view.take(LogChunk{text});
    EXPECT_FALSE(update.replace);
    EXPECT_EQ(update.append, text);
    // Dropping more than is shown would wrap the unsigned subtraction below, so the test stops
    // here in that case.
    ASSERT_LE(update.drop_units, shown_units);
    // The window drops from its top first and then appends, counted in its own units and not in
    // bytes.
    shown_units = shown_units - update.drop_units + window_units(update.append);
    EXPECT_LE(view.text().size(), kLogViewMaxBytes);
    EXPECT_EQ(shown_units, window_units(view.text())) << "the window and the view agree, burst " << burst;
    EXPECT_EQ(view.text().substr(0, 4), "[t] ");
  }
  // 92 ASCII units, 1, 2 and 2 make 97 units for a line of 100 bytes.
  EXPECT_EQ(window_units(line), 99u - 7u + 1u + 2u + 2u) << "ASCII, 好, 🚀 and the LF shown as CR LF";
  // Trimming goes down to the smaller limit, and moving the cut to a line start can cost up to one
  // more line.
  EXPECT_GE(view.text().size(), kLogViewTrimmedBytes - line.size());
}

TEST(LogView, ARestartAGapOrACutIntoTheNewTextReplacesTheWindow) {
  LogView view;
  view.take(LogChunk{"[t] old\n"});
  // The two flags are restarted and gap, in that order; either one discards the text shown before.
  auto update = view.take(LogChunk{"[t] after a restart\n", true, false});
  EXPECT_TRUE(update.replace);
  EXPECT_EQ(update.append, "[t] after a restart\n");
  update = view.take(LogChunk{"[t] after a gap\n", false, true});
  EXPECT_TRUE(update.replace);
  EXPECT_EQ(view.text(), "[t] after a gap\n");

  std::string burst;
  while (burst.size() <= kLogViewMaxBytes) burst += "[t] a line of the burst\n";
  // The burst alone exceeds the limit, so nothing the window shows survives. The update then
  // carries the whole remaining view instead of a drop count.
  update = view.take(LogChunk{burst});
  EXPECT_TRUE(update.replace);
  EXPECT_EQ(update.append, view.text());
  EXPECT_LE(view.text().size(), kLogViewTrimmedBytes);
  EXPECT_EQ(view.text().substr(0, 4), "[t] ");
}

TEST(LogView, TextGoesToTheWindowInPiecesCutAfterLineEndsOrBetweenCharacters) {
  const struct {
    std::string text;
    std::size_t max_bytes;
    std::vector<std::string> pieces;
  } cases[] = {
      {"", 8, {}},
      {"ab\ncd\n", 8, {"ab\ncd\n"}},
      {"ab\ncd\nef\n", 8, {"ab\ncd\n", "ef\n"}},
      {"abcdefghij\n", 4, {"abcd", "efgh", "ij\n"}},
      {"好好好\n", 4, {"好", "好", "好\n"}},  // 3-byte characters are never cut
      {"a🚀🚀", 6, {"a🚀", "🚀"}},
  };
  // A piece ends after the last LF that fits; without one it ends at the last whole character. In
  // "a🚀🚀" with 6 bytes, 1 + 4 fit and the next 4 do not. Empty text gives no pieces.
  for (const auto& c : cases) EXPECT_EQ(split_for_window(c.text, c.max_bytes), c.pieces) << c.text;
}

}  // namespace
}  // namespace quelora::panel
