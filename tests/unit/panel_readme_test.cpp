/*
 * Compares the tab names that the packaged README puts in 【】 with the labels in kTabLabels, in
 * both directions, so renaming, adding or removing a tab requires the README to follow.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "common/unicode_text.h"
#include "panel/logic/tab_labels.h"

namespace quelora::panel {
namespace {

// The packaged README names tabs as 【label】; each must be a tab the panel shows.
TEST(PackagedReadme, NamesOnlyTabsThePanelHas) {
  std::ifstream in(std::string(QUELORA_SOURCE_DIR) + "/packaging/README.txt", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::set<std::string> tabs;
  // Labels are compared without their surrounding white space, which the README does not repeat.
  for (const char* label : kTabLabels) tabs.insert(std::string(trim_white_space(label)));

  std::set<std::string> named;
  const std::string open = "【", close = "】";
  for (auto at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    const auto end = text.find(close, at);
    // Stops before the length below is computed from a missing closing bracket.
    ASSERT_NE(end, std::string::npos);
    // Offsets are in bytes and each bracket takes three in UTF-8, so the name starts at
    // open.size(), not one past at.
    named.insert(text.substr(at + open.size(), end - at - open.size()));
  }
  // Reports each unknown name separately; the set comparison below also catches tabs that the
  // README leaves out.
  for (const auto& name : named) EXPECT_EQ(tabs.count(name), 1u) << "no tab \"" << name << "\"";
  EXPECT_EQ(named, tabs) << "every tab is explained";
}

}  // namespace
}  // namespace quelora::panel
