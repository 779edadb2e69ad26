// The readers on real OCR output of rendered client screenshots: the title, the highlighted
// row, the unread badges and the pending text the daemon acts on. Needs the model cache and
// the ONNX Runtime library; skips when they are absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "common/unicode_text.h"
#include "daemon/ocr/ocr_init.h"
#include "daemon/ocr/ocr_passes.h"
#include "daemon/ocr/window_layout.h"
#include "daemon/reading/chat_pane.h"
#include "daemon/reading/name_match.h"
#include "daemon/reading/session_survey.h"
#include "tests/support/screens/fixture_screens.h"

namespace quelora {
namespace {

namespace fs = std::filesystem;

const fs::path kModels = QUELORA_MODELS_DIR;
const fs::path kRuntime = QUELORA_ORT_LIBRARY;
const fs::path kFixtures = fixtures_dir();

// What the daemon must derive from each scene.
struct Expected {
  const char* fixture;
  const char* title;                       // the open conversation, as the scene shows it
  std::optional<std::string> title_entry;  // the whitelist entry the title text matches
  std::optional<std::string> highlighted;  // the active green text; none in the light theme
  std::vector<std::string> badge_entries;  // entries with an unread badge, top to bottom
  std::size_t pending_bubbles;
  const char* pending_text;
};

// Notes on the scenes, from their layout:
// - The highlighted row's preview line lies wholly inside the green row while the name line's
//   strip reaches above it, so the greenest strip, and the active green text, is the preview.
// - The session list's first time label sits inside the title band, so the title text may end
//   with it ("李娜 10:42"); the entry still matches as a prefix.
// - OCR reads the full-width "（2024）" as "(2024)", and a name ending in "(digits)" is taken
//   for a group chat: that title matches no entry.
// - On 1200 x 800 the first row's name (centre y 87.5) lies above the list band (from y 93),
//   so its badge is not seen.
const Expected kScenes[] = {
    {"v3_light_green_1100x750", "张伟", "张伟", "晚上一起吃饭吗？", {}, 2, "晚上一起吃饭吗？，我请客 OK 不"},
    {"bubbles_1400x900", "王芳 Lily", "王芳 Lily", std::nullopt, {}, 1, "不客气[微笑]"},
    {"cut_names_1200x750", "市场部-王小明的工作群（2024）", std::nullopt, "Bill: 1号方案 OK", {"Lily0101"}, 0, ""},
    {"red_badges_1200x800",
     "李娜",
     "李娜",
     std::nullopt,
     {"王芳 Lily", "产品讨论组", "陈静"},
     2,
     "收到了，拍得真好，下次带我一起去"},
    {"small_800x600", "产品讨论组", "产品讨论组", std::nullopt, {}, 0, ""},
};

// Every contact of the scene's session list, by full name: the widest whitelist.
std::vector<std::string> scene_contacts(const std::string& fixture) {
  const nlohmann::json scene = load_fixture_scene(fixture);
  std::vector<std::string> names;
  for (const auto& session : scene.at("sessions")) names.push_back(session.at("name"));
  return names;
}

// OCR switches punctuation between widths and drops blanks beside CJK; compare without them.
std::string loose(const std::string& text) {
  std::u32string out;
  for (char32_t c : decode_utf8(normalize_for_match(text)))
    if (std::u32string_view(U"？?，,！!：:（）()").find(c) == std::u32string_view::npos) out.push_back(c);
  return encode_utf8(out);
}

class RealOcrScenes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(kModels / kDetModelFile) || !fs::exists(kRuntime)) return;
    engine_ = create_ocr_engine(kModels, kRuntime).engine.release();
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }
  static OcrEngine* engine_;
};
OcrEngine* RealOcrScenes::engine_ = nullptr;

TEST_F(RealOcrScenes, DaemonReadsEachSceneRight) {
  if (!engine_) GTEST_SKIP() << "no OCR models or runtime in " << kModels;
  for (const Expected& e : kScenes) {
    SCOPED_TRACE(e.fixture);
    const Image frame = load_png(kFixtures / (std::string(e.fixture) + ".png"));
    ASSERT_FALSE(frame.empty());
    const std::vector<std::string> whitelist = scene_contacts(e.fixture);
    const WindowLayout layout = compute_wechat_layout(frame.width, frame.height);
    const std::vector<OcrLine> lines = ocr_frame(*engine_, frame);

    const std::string title = extract_active_chat_title(lines, layout);
    EXPECT_TRUE(loose(title).starts_with(loose(e.title))) << title;
    const NameMatch expected_title_match = e.title_entry ? NameMatch{true, *e.title_entry} : NameMatch{};
    EXPECT_EQ(is_name_matched_strict(title, whitelist), expected_title_match) << title;

    const SessionSurvey survey = survey_session_list(frame, lines, layout, true, whitelist, {});
    EXPECT_EQ(survey.active_green_text.has_value(), e.highlighted.has_value());
    if (survey.active_green_text && e.highlighted) {
      EXPECT_EQ(loose(*survey.active_green_text), loose(*e.highlighted)) << *survey.active_green_text;
    }
    std::vector<std::string> badges;
    for (const RedBadgeCandidate& c : survey.red_badge_candidates) badges.push_back(c.name);
    EXPECT_EQ(badges, e.badge_entries);

    const std::vector<OcrLine> history = ocr_crop(*engine_, frame, chat_crop_box(frame.width, frame.height, layout));
    const PendingMessages pending =
        extract_pending_incoming_messages(parse_chat_bubbles_chromatic(history, frame, layout));
    EXPECT_EQ(pending.bubbles.size(), e.pending_bubbles);
    EXPECT_EQ(loose(pending.text), loose(e.pending_text)) << pending.text;
  }
}

}  // namespace
}  // namespace quelora
