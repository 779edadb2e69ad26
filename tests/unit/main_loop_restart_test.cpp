/*
 * Checks how a daemon learns that it was restarted and how its log says so. The argument list is
 * turned into a number, where 0 stands for a plain start, and that number decides whether the
 * start banner carries the restart line. The banner is written to real files in a temporary folder
 * and read back as bytes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "common/daemon_arguments.h"
#include "daemon/core/main_loop.h"
#include "platform/sim/sim_clock.h"
#include "tests/support/temp_dir.h"

namespace quelora {
namespace {

// Only the panel's exact "--restart N" names a restart; anything else starts a plain daemon.
TEST(RestartArguments, OnlyThePanelsRestartNumberIsTaken) {
  struct Case {
    std::vector<std::string> arguments;
    int number;
  };
  // Both ends of the range are tried: 1 and 99 are taken, 0 and 100 are not. A sign, a space, a
  // trailing letter or an extra argument also gives 0.
  const Case cases[] = {
      {{"--restart", "1"}, 1},
      {{"--restart", "99"}, 99},
      {{}, 0},
      {{"--restart"}, 0},
      {{"--restart", "0"}, 0},
      {{"--restart", "100"}, 0},
      {{"--restart", "-1"}, 0},
      {{"--restart", "2x"}, 0},
      {{"--restart", " 2"}, 0},
      {{"--restart", "2", "--restart"}, 0},
      {{"--Restart", "2"}, 0},
      {{"2"}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(restart_number(c.arguments), c.number) << ::testing::PrintToString(c.arguments);
  EXPECT_EQ(restart_arguments(3), "--restart 3");
}

// Binary mode keeps the \r\n line ends that the banner check searches for.
std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(StartBanner, ARestartedDaemonNamesTheRestart) {
  TempDir dir;
  platform::sim::SimClock clock;
  RunLog plain(dir.path() / "plain.log", clock);
  log_start_banner(plain, 0);
  RunLog restarted(dir.path() / "restarted.log", clock);
  log_start_banner(restarted, 2);

  const std::string restart_line = "🔁 上次运行意外退出，控制中心已自动重启守护进程（24 小时内第 2 次）";
  EXPECT_EQ(read_all(dir.path() / "plain.log").find("自动重启"), std::string::npos);
  const std::string banner = read_all(dir.path() / "restarted.log");
  EXPECT_NE(banner.find("已启动\r\n"), std::string::npos);
  EXPECT_LT(banner.find("已启动\r\n"), banner.find(restart_line)) << banner;
}

}  // namespace
}  // namespace quelora
