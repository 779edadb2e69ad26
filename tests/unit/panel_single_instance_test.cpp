/*
 * Checks that one folder admits one panel at a time. single_instance_mutex_name turns an instance
 * kind and a folder into a mutex name, and claim_panel_folder tries to take that mutex, so equal
 * names are what makes two claims collide.
 */
#include <gtest/gtest.h>

#include "common/paths.h"
#include "common/single_instance.h"
#include "panel/logic/panel_instance.h"
#include "platform/sim/sim_named_mutexes.h"

namespace quelora::panel {
namespace {

using Outcome = platform::MutexClaim::Outcome;

TEST(SingleInstanceNames, OneNamePerFolderHoweverItIsSpelt) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"C:\\Quelora\\App", "c:/quelora/app/", true},
      {"D:\\机器人\\Jörg", "d:\\机器人\\JÖRG\\\\", true},
      {"C:\\Quelora\\App", "C:\\Quelora\\App2", false},
      {"C:\\Quelora\\App", "C:\\Quelora", false},
      {"C:\\a\\bc", "C:\\ab\\c", false},
  };
  for (const auto& c : cases) {
    const std::string a = single_instance_mutex_name(kPanelInstance, path_from_utf8(c.a));
    const std::string b = single_instance_mutex_name(kPanelInstance, path_from_utf8(c.b));
    EXPECT_EQ(a == b, c.same) << c.a << " / " << c.b;
    EXPECT_EQ(a.rfind("Local\\Quelora-panel-", 0), 0u) << a;
    // "Local\" fills positions 0 to 5, so the search starts just after its backslash; Windows
    // accepts no further one in a mutex name.
    EXPECT_EQ(a.find('\\', 6), std::string::npos) << "no backslash after the session prefix: " << a;
  }
  EXPECT_NE(single_instance_mutex_name(kPanelInstance, "C:\\q"), single_instance_mutex_name(kDaemonInstance, "C:\\q"));
}

TEST(PanelInstance, ASecondPanelInTheFolderIsRefusedUntilTheFirstCloses) {
  platform::sim::SimNamedMutexes mutexes;
  auto first = claim_panel_folder(mutexes, "C:\\Quelora");
  ASSERT_EQ(first.outcome, Outcome::taken) << "a name the system accepts";
  EXPECT_EQ(claim_panel_folder(mutexes, "c:\\quelora\\").outcome, Outcome::held_elsewhere);
  EXPECT_EQ(claim_panel_folder(mutexes, "C:\\Other").outcome, Outcome::taken);
  // The claim lasts as long as its holder; dropping it frees the folder.
  first.holder.reset();
  EXPECT_EQ(claim_panel_folder(mutexes, "C:\\Quelora").outcome, Outcome::taken);
}

}  // namespace
}  // namespace quelora::panel
