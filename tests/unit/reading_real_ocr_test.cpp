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
#include "daemon/reading/time_labels.h"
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
// - Right of the avatar, the highlighted row's name and preview strips are both green; the
//   name, the upper line of the row, is the active green text.
// - The session list's first time label sits inside the title band, so the title text may end
//   with it ("李娜 10:42"); the entry still matches as a prefix.
// - OCR reads the full-width "（2024）" as "(2024)", and a name ending in "(digits)" is taken
//   for a group chat: that title matches no entry.
const Expected kScenes[] = {
    {"v3_light_green_1100x750", "张伟", "张伟", "张伟", {}, 2, "晚上一起吃饭吗？，我请客 OK 不"},
    {"bubbles_1400x900", "王芳 Lily", "王芳 Lily", std::nullopt, {}, 1, "不客气[微笑]"},
    // The highlighted row's name as OCR reads it from the list (its hyphen lost), not its preview.
    {"cut_names_1200x750", "市场部-王小明的工作群（2024）", std::nullopt, "市场部王小明···", {"Lily0101"}, 0, ""},
    {"red_badges_1200x800",
     "李娜",
     "李娜",
     std::nullopt,
     {"张伟", "王芳 Lily", "产品讨论组", "陈静"},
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
    const WindowLayout layout = measure_wechat_layout(frame);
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

// What the daemon concludes on a screen: target, badges and the pending text.
struct Conclusion {
  std::optional<std::string> target;
  std::vector<std::string> badges;
  std::string pending;
  std::size_t outgoing = 0;
};

Conclusion conclude(OcrEngine& engine, const Image& frame, const std::vector<std::string>& whitelist) {
  const WindowLayout layout = measure_wechat_layout(frame);
  const std::vector<OcrLine> lines = ocr_frame(engine, frame, layout.scale);
  const SessionSurvey survey = survey_session_list(frame, lines, layout, true, whitelist, {});
  Conclusion c;
  // The title decides, else the highlighted row.
  NameMatch target = is_name_matched_strict(extract_active_chat_title(lines, layout), whitelist);
  if (!target.matched && survey.active_green_text) target = is_name_matched_strict(*survey.active_green_text, whitelist);
  if (target.matched) c.target = target.entry;
  for (const RedBadgeCandidate& candidate : survey.red_badge_candidates) c.badges.push_back(candidate.name);
  const Rect history_box = chat_crop_box(frame.width, frame.height, layout);
  const std::vector<OcrLine> history =
      history_box.empty() ? lines : ocr_crop(engine, frame, history_box, layout.scale);
  const std::vector<ChatBubble> bubbles = parse_chat_bubbles_chromatic(history, frame, layout);
  for (const ChatBubble& b : bubbles) c.outgoing += b.is_incoming ? 0 : 1;
  c.pending = extract_pending_incoming_messages(bubbles).text;
  return c;
}

std::size_t outgoing_in(const nlohmann::json& truth) {
  std::size_t n = 0;
  for (const auto& bubble : truth.at("bubbles")) n += bubble.at("side") == "out" ? 1 : 0;
  return n;
}

// One small screen of the reading corpus per fault the readers met on the real client.
TEST_F(RealOcrScenes, EachFaultKindOfTheRealClientReadsRight) {
  if (!engine_) GTEST_SKIP() << "no OCR models or runtime in " << kModels;
  for (const char* screen : {"v39_overlay_pill_1100x750", "v4_dark_jump_pill_1000x700", "v39_quote_block_1200x800",
                             "v39_cards_1280x800", "v39_elided_names_1200x750", "v39_top_row_800x600"}) {
    SCOPED_TRACE(screen);
    const nlohmann::json truth = load_fixture_scene(std::string("corpus/") + screen);
    const Image frame = load_png(kFixtures / "corpus" / (std::string(screen) + ".png"));
    ASSERT_FALSE(frame.empty());
    const Conclusion c = conclude(*engine_, frame, truth.at("whitelist").get<std::vector<std::string>>());
    EXPECT_EQ(c.target.value_or(""), truth.at("target").is_null() ? "" : truth.at("target").get<std::string>());
    EXPECT_EQ(c.badges, truth.at("badges").get<std::vector<std::string>>());
    EXPECT_EQ(loose(c.pending), loose(truth.at("pending"))) << c.pending;
    EXPECT_EQ(c.outgoing, outgoing_in(truth));
  }
}

// The history's time labels as OCR reads them off the drawn pills (3.9) and grey text (4.x
// light), and off the real capture that shows one ("2:02" in 24): the label found just above
// each stands for the moment the drawn one does.
TEST_F(RealOcrScenes, TimeLabelsReadAsTheMomentsTheyShow) {
  if (!engine_) GTEST_SKIP() << "no OCR models or runtime in " << kModels;
  const double now = 1797321600.0;
  for (const char* screen : {"v39_time_pills_1100x850", "v4_light_plain_1000x750", "v39_quote_block_1200x800"}) {
    SCOPED_TRACE(screen);
    const nlohmann::json truth = load_fixture_scene(std::string("corpus/") + screen);
    const Image frame = load_png(kFixtures / "corpus" / (std::string(screen) + ".png"));
    ASSERT_FALSE(frame.empty());
    const WindowLayout layout = measure_wechat_layout(frame);
    const std::vector<OcrLine> history =
        ocr_crop(*engine_, frame, chat_crop_box(frame.width, frame.height, layout), layout.scale);
    for (const auto& item : truth.at("history")) {
      if (item.at("kind") != "time") continue;
      const std::string drawn = item.at("text");
      const auto label = newest_time_label_above(history, layout, item.at("box")[3].get<double>() + 1.0, now);
      ASSERT_TRUE(label.has_value()) << drawn;
      EXPECT_EQ(label->moment, time_label_moment(drawn, now)) << drawn << " read as " << label->text;
    }
  }
  if (!fs::exists(realshots_dir())) GTEST_SKIP() << realshots_dir() << " absent";
  const char* shot = "24_autosdk39_main_video_card_annotated";
  const nlohmann::json truth = load_realshot_truth(shot);
  const Image frame = load_screen(realshots_dir() / (std::string(shot) + ".png"), truth);
  const WindowLayout layout = measure_wechat_layout(frame);
  const std::vector<OcrLine> history =
      ocr_crop(*engine_, frame, chat_crop_box(frame.width, frame.height, layout), layout.scale);
  const auto label = newest_time_label_above(history, layout, frame.height, now);
  ASSERT_TRUE(label.has_value());
  EXPECT_EQ(label->moment, time_label_moment("2:02", now)) << label->text;
}

// The real captures beside the source tree, against their ground truth read by eye.
TEST_F(RealOcrScenes, RealCapturesNeitherMissNorInventMessages) {
  if (!engine_) GTEST_SKIP() << "no OCR models or runtime in " << kModels;
  if (!fs::exists(realshots_dir())) GTEST_SKIP() << realshots_dir() << " absent";
  const char* const shots[] = {"08_pywechat39_chatwin_group_at",         "11_pyweixin4_dark_main_badges",
                               "12_pyweixin4_dark_main_green",           "14_pyweixin4_light_chatcrop_green",
                               "22_autosdk39_main_group_labels_dots",    "23_autosdk39_chatcrop_subwindow_short",
                               "24_autosdk39_main_video_card_annotated", "25_autosdk39_main_link_card_annotated"};
  for (const char* shot : shots) {
    SCOPED_TRACE(shot);
    const nlohmann::json truth = load_realshot_truth(shot);
    ASSERT_FALSE(truth.is_null());
    const Image frame = load_screen(realshots_dir() / (std::string(shot) + ".png"), truth);
    ASSERT_FALSE(frame.empty());
    std::vector<std::string> whitelist;
    for (const auto& row : truth.at("session_rows"))
      if (row.at("name").is_string()) whitelist.push_back(row.at("name"));
    const Conclusion c = conclude(*engine_, frame, whitelist);
    if (truth.at("pending").is_string()) {
      EXPECT_EQ(loose(c.pending), loose(truth.at("pending"))) << c.pending;
    }
    EXPECT_LE(c.outgoing, outgoing_in(truth));
    if (truth.at("kind") != "main") continue;
    std::vector<std::string> badges;
    for (const auto& row : truth.at("session_rows"))
      if (row.at("name").is_string() && row.at("badge") == true) badges.push_back(row.at("name"));
    EXPECT_EQ(c.badges, badges);
  }
}

// The main-window captures drawn at 100 %, 150 %, about 170 % and 200 % (the 125 % captures
// resized) lead to what they lead to at their own size: target, badges, pending text and no
// more outgoing bubbles. At 100 % the annotations drawn over 24 and 25 become text the size of
// the client's own, so those two are judged from 150 % up. 25's title is pixelated, so there the
// highlight decides: the file transfer row's green avatar must not pass for one.
TEST_F(RealOcrScenes, RealCapturesReadTheSameAtEveryDisplayScale) {
  if (!engine_) GTEST_SKIP() << "no OCR models or runtime in " << kModels;
  if (!fs::exists(realshots_dir())) GTEST_SKIP() << realshots_dir() << " absent";
  const struct {
    const char* shot;
    bool annotated;
  } shots[] = {{"11_pyweixin4_dark_main_badges", false},
               {"22_autosdk39_main_group_labels_dots", false},
               {"24_autosdk39_main_video_card_annotated", true},
               {"25_autosdk39_main_link_card_annotated", true}};
  for (const auto& [shot, annotated] : shots) {
    const nlohmann::json truth = load_realshot_truth(shot);
    ASSERT_FALSE(truth.is_null());
    const Image own = load_screen(realshots_dir() / (std::string(shot) + ".png"), truth);
    std::vector<std::string> whitelist;
    for (const auto& row : truth.at("session_rows"))
      if (row.at("name").is_string()) whitelist.push_back(row.at("name"));
    const Conclusion at_own = conclude(*engine_, own, whitelist);
    for (const double factor : {0.8, 1.2, 1.35, 1.6}) {
      if (annotated && factor < 1.0) continue;
      SCOPED_TRACE(::testing::Message() << shot << " x" << factor);
      const Conclusion c = conclude(*engine_, resized_screen(own, factor), whitelist);
      EXPECT_EQ(c.target, at_own.target);
      EXPECT_EQ(c.badges, at_own.badges);
      EXPECT_EQ(loose(c.pending), loose(at_own.pending)) << c.pending;
      EXPECT_LE(c.outgoing, at_own.outgoing);
    }
  }
}

}  // namespace
}  // namespace quelora
