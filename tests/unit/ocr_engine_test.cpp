// Real OCR on rendered screenshots of the client. Needs the model cache and the ONNX
// Runtime library; skips when they are absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "daemon/ocr/ocr_init.h"
#include "daemon/ocr/ocr_passes.h"
#include "daemon/ocr/ppocr_engine.h"
#include "daemon/ocr/window_layout.h"
#include "tests/support/screens/fixture_screens.h"
#include "tests/support/temp_dir.h"

namespace quelora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kModels = QUELORA_MODELS_DIR;
const fs::path kRuntime = QUELORA_ORT_LIBRARY;
const fs::path kFixtures = fixtures_dir();

bool have_models() { return fs::exists(kModels / kDetModelFile) && fs::exists(kModels / kRecModelFile) && fs::exists(kRuntime); }

struct FixtureRead {
  Image frame;
  json truth;
  WindowLayout layout;
  std::vector<OcrLine> frame_lines;
  std::vector<OcrLine> chat_lines;
};

// One engine per test suite: creating it takes a second or more.
class WithEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!have_models()) return;
    OcrInitResult result = create_ocr_engine(kModels, kRuntime);
    ASSERT_TRUE(result.engine) << result.error;
    engine_ = std::move(result.engine);
  }
  static void TearDownTestSuite() { engine_.reset(); }
  void SetUp() override {
    if (!engine_) GTEST_SKIP() << "model cache or ONNX Runtime missing";
  }
  static inline std::unique_ptr<OcrEngine> engine_;
};

class OcrOnFixtures : public WithEngine, public ::testing::WithParamInterface<const char*> {
 protected:
  static void TearDownTestSuite() {
    reads_.clear();
    WithEngine::TearDownTestSuite();
  }
  // Each fixture is read once and shared by the tests that look at it.
  const FixtureRead& read(const std::string& name) {
    auto it = reads_.find(name);
    if (it != reads_.end()) return it->second;
    FixtureRead r;
    r.frame = load_png(kFixtures / (name + ".png"));
    r.truth = load_fixture_scene(name);
    r.layout = measure_wechat_layout(r.frame);
    r.frame_lines = ocr_frame(*engine_, r.frame);
    r.chat_lines = ocr_crop(*engine_, r.frame, chat_crop_box(r.frame.width, r.frame.height, r.layout));
    return reads_.emplace(name, std::move(r)).first->second;
  }

  static inline std::map<std::string, FixtureRead> reads_;
};

TEST_P(OcrOnFixtures, FullFrameReadsEveryVisibleSessionName) {
  const FixtureRead& r = read(GetParam());
  ASSERT_FALSE(r.frame.empty());
  for (const json& session : r.truth["sessions"]) {
    const std::string shown = session["shown_name"];
    const std::string read_text = text_in(r.frame_lines, session["name_box"], 6);
    SCOPED_TRACE(shown + " read as " + read_text);
    const std::size_t cut = shown.find("…");
    if (cut == std::string::npos) {
      EXPECT_EQ(normalized(read_text), normalized(shown));
    } else {
      // A cut name reads with a garbage tail; its visible part must be there.
      EXPECT_EQ(normalized(read_text).rfind(normalized(shown.substr(0, cut)), 0), 0u);
    }
  }
}

// Times are short grey words; "星期一" ends in a lone stroke that the detector leaves out.
TEST_P(OcrOnFixtures, FullFrameReadsEverySessionTime) {
  const FixtureRead& r = read(GetParam());
  for (const json& session : r.truth["sessions"]) {
    const std::string shown = session["time"];
    EXPECT_EQ(normalized(text_in(r.frame_lines, session["time_box"], 6)), normalized(shown)) << session["name"];
  }
}

TEST_P(OcrOnFixtures, FullFrameReadsTheTitleInTheHeader) {
  const FixtureRead& r = read(GetParam());
  std::string title;
  for (const OcrLine& line : r.frame_lines) {
    const bool in_header = line.center_y() < r.layout.header_h && line.center_x() > r.layout.chat_start_x &&
                           line.center_x() < r.layout.total_w_px - 110;  // left of the window buttons
    if (in_header) title += line.text;
  }
  EXPECT_EQ(normalized(title), normalized(r.truth["title"]));
}

TEST_P(OcrOnFixtures, ChatCropReadsEveryBubbleAtMostOneCharacterOff) {
  const FixtureRead& r = read(GetParam());
  for (const json& message : r.truth["messages"]) {
    if (message["kind"] != "bubble") continue;
    const std::string expected = message["text"];
    const std::string read_text = text_in(r.chat_lines, message["box"], 4);
    EXPECT_LE(edit_distance(normalized(read_text), normalized(expected)), 1u) << expected << " read as " << read_text;
  }
}

TEST_P(OcrOnFixtures, BoxesAreOrderedCornersInsideTheFrame) {
  const FixtureRead& r = read(GetParam());
  ASSERT_FALSE(r.frame_lines.empty());
  for (const auto* lines : {&r.frame_lines, &r.chat_lines}) {
    for (const OcrLine& line : *lines) {
      const auto& b = line.box;
      EXPECT_LT(b[0].x, b[1].x) << line.text;
      EXPECT_LT(b[1].y, b[2].y) << line.text;
      EXPECT_GT(b[2].x, b[3].x) << line.text;
      EXPECT_GT(b[3].y, b[0].y) << line.text;
      for (const PointF& p : b) {
        EXPECT_GE(p.x, -1.0);
        EXPECT_GE(p.y, -1.0);
        EXPECT_LE(p.x, r.frame.width + 1.0);
        EXPECT_LE(p.y, r.frame.height + 1.0);
      }
      EXPECT_GT(line.score, 0.0);
      EXPECT_LE(line.score, 1.0);
    }
  }
}

TEST_P(OcrOnFixtures, LinesComeInReadingOrder) {
  const FixtureRead& r = read(GetParam());
  // Within a session row the name comes before its time; rows come top to bottom.
  auto index_of = [&](const json& box) {
    for (std::size_t i = 0; i < r.frame_lines.size(); ++i) {
      if (inside(r.frame_lines[i], box, 6)) return static_cast<long>(i);
    }
    return -1L;
  };
  long previous_time = -1;
  for (const json& session : r.truth["sessions"]) {
    const long name = index_of(session["name_box"]);
    const long time = index_of(session["time_box"]);
    if (name < 0 || time < 0) continue;
    EXPECT_LT(name, time) << session["name"];
    EXPECT_GT(name, previous_time) << session["name"];
    previous_time = time;
  }
}

// The direction of a screen is decided by its lines together: a picture turned over reads
// turned back, and on an upright one (every other test) nothing is turned.
TEST_F(WithEngine, AFrameTurnedOverReadsTurnedBack) {
  const std::string name = "v3_light_green_1100x750";
  const Image upright = load_png(kFixtures / (name + ".png"));
  Image turned(upright.width, upright.height);
  for (int y = 0; y < upright.height; ++y)
    for (int x = 0; x < upright.width; ++x)
      std::copy_n(upright.pixel(x, y), 3, turned.pixel(upright.width - 1 - x, upright.height - 1 - y));
  std::vector<std::u32string> read;
  for (const OcrLine& line : ocr_frame(*engine_, turned)) read.push_back(normalized(line.text));
  const json scene = load_fixture_scene(name);
  for (const json& session : scene["sessions"]) {
    const std::string shown = session["shown_name"];
    EXPECT_NE(std::find(read.begin(), read.end(), normalized(shown)), read.end()) << shown;
  }
}

// The daemon's engine takes the texts and directions of crops it has seen from memory. A
// scroll moves the chat's lines by whole pixels: read after one, most lines come from memory,
// and every line is exactly what a fresh reading gives, text and box.
TEST_F(WithEngine, ARememberingEngineReadsAScrolledChatAsAFreshOneDoes) {
  const Image frame = load_png(kFixtures / "v3_light_green_1100x750.png");
  const Rect chat = chat_crop_box(frame.width, frame.height, measure_wechat_layout(frame));
  ASSERT_FALSE(chat.empty());
  constexpr int kScroll = 37;
  Image scrolled = frame;
  for (int y = chat.top; y + kScroll < chat.bottom; ++y)
    std::copy_n(frame.pixel(chat.left, y + kScroll), 3 * chat.width(), scrolled.pixel(chat.left, y));

  OcrInitResult created = create_ocr_engine(kModels, kRuntime, kDaemonRememberedLines);
  ASSERT_TRUE(created.engine) << created.error;
  auto& remembering = dynamic_cast<PpOcrEngine&>(*created.engine);
  ocr_frame(remembering, frame);
  ocr_crop(remembering, frame, chat);
  const auto& texts = remembering.remembered_texts();
  const std::uint64_t hits_before = texts.hits(), misses_before = texts.misses();
  const std::uint64_t directions_before = remembering.remembered_directions().hits();

  const auto same_lines = [](const std::vector<OcrLine>& a, const std::vector<OcrLine>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].text, b[i].text);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(a[i].box[k], b[i].box[k]) << a[i].text;
    }
  };
  same_lines(ocr_frame(remembering, scrolled), ocr_frame(*engine_, scrolled));
  same_lines(ocr_crop(remembering, scrolled, chat), ocr_crop(*engine_, scrolled, chat));
  const std::uint64_t hits = texts.hits() - hits_before;
  const std::uint64_t misses = texts.misses() - misses_before;
  EXPECT_GT(hits, 2 * misses) << hits << " lines from memory, " << misses << " read";
  EXPECT_GT(remembering.remembered_directions().hits(), directions_before);
}

// The engine keeps its working memory while readings come and gives it back after a quiet
// minute; what it reads afterwards is exactly what it read before.
TEST_F(WithEngine, GivesBackItsWorkingMemoryAfterAQuietMinuteAndReadsAsBefore) {
  const Image frame = load_png(kFixtures / "v3_light_green_1100x750.png");
  OcrInitResult created = create_ocr_engine(kModels, kRuntime);
  ASSERT_TRUE(created.engine) << created.error;
  auto& engine = dynamic_cast<PpOcrEngine&>(*created.engine);
  const std::vector<OcrLine> before = ocr_frame(engine, frame);
  ASSERT_FALSE(before.empty());

  constexpr double kStart = 1.0e9;
  struct Step {
    double at;  // seconds after kStart
    bool read_first;
    bool holds_after;
  };
  const Step steps[] = {
      {0, false, true},     // the pause right after the reading
      {59, false, true},    // quiet, but not a minute yet
      {70, true, true},     // a reading starts the minute again
      {129, false, true},   // 59 s after it
      {131, false, false},  // a minute after the last reading
      {500, false, false},  // nothing more to give back
  };
  for (const Step& step : steps) {
    if (step.read_first) ocr_frame(engine, frame);
    engine.on_pause(kStart + step.at);
    EXPECT_EQ(engine.holds_working_memory(), step.holds_after) << "at " << step.at << " s";
  }
  const std::vector<OcrLine> after = ocr_frame(engine, frame);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].text, before[i].text);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(after[i].box[k], before[i].box[k]) << before[i].text;
  }
}

// Giving the detector's arena back takes a run of its own, which must succeed: a failure
// would leave the memory held without a word.
TEST_F(WithEngine, TheDetectorGivesBackItsArenaAndFindsTheSameBoxes) {
  ModelFiles files;
  ASSERT_EQ(read_model_files(kModels, files), "");
  Ort::Env env = make_ocr_env(2);
  DbNet det(env, files.view().det, ocr_session_options(env));
  const cv::Mat bgr = network_image(load_png(kFixtures / "small_800x600.png"));
  const std::vector<TextBox> before = det.detect(bgr, 1.0);
  ASSERT_FALSE(before.empty());
  ASSERT_NO_THROW(det.release_arena());
  const std::vector<TextBox> after = det.detect(bgr, 1.0);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i].points, before[i].points);
}

// Recognition runs batches of line crops side by side: every crop gets the text and score
// that running the batches one after another gives it.
TEST_F(WithEngine, BatchesReadSideBySideAsOneAfterAnother) {
  ModelFiles files;
  ASSERT_EQ(read_model_files(kModels, files), "");
  Ort::Env env = make_ocr_env(2);
  const Ort::SessionOptions options = ocr_session_options(env);
  DbNet det(env, files.view().det, options);
  const Image frame = load_png(kFixtures / "bubbles_1400x900.png");
  const cv::Mat bgr = network_image(frame);
  std::vector<cv::Mat> crops;
  for (const TextBox& box : det.detect(bgr, frame_ratio(frame.width))) crops.push_back(crop_text_box(bgr, box.points));
  ASSERT_GT(crops.size(), 20u);  // lines of many widths: many batches

  const auto reader = [&](int parallel_runs) {
    return CrnnNet(env, files.view().rec, caller_thread_session_options(), load_dictionary(files.dictionary),
                   parallel_runs);
  };
  const std::vector<RecognizedText> one_by_one = reader(1).recognize(crops);
  const std::vector<RecognizedText> side_by_side = reader(3).recognize(crops);
  ASSERT_EQ(one_by_one.size(), crops.size());
  ASSERT_EQ(side_by_side.size(), crops.size());
  for (std::size_t i = 0; i < crops.size(); ++i) {
    EXPECT_EQ(side_by_side[i].text, one_by_one[i].text) << "crop " << i;
    EXPECT_EQ(side_by_side[i].score, one_by_one[i].score) << one_by_one[i].text;
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, OcrOnFixtures,
                         ::testing::Values("v3_light_green_1100x750", "red_badges_1200x800", "bubbles_1400x900",
                                           "small_800x600", "cut_names_1200x750"));

// Captures of the real client, kept outside the repository; skipped where they are absent.
class OcrOnRealShots : public WithEngine {
 protected:
  void SetUp() override {
    WithEngine::SetUp();
    if (!fs::exists(kRealShots)) GTEST_SKIP() << kRealShots << " absent";
  }
  static inline const fs::path kRealShots = realshots_dir();
};

TEST_F(OcrOnRealShots, DarkThemeMainWindowTitleAndBadgedRows) {
  const Image frame = load_png(kRealShots / "11_pyweixin4_dark_main_badges.png");
  ASSERT_FALSE(frame.empty());
  const WindowLayout layout = compute_wechat_layout(frame.width, frame.height);
  std::vector<std::string> session_texts;
  std::string title;
  for (const OcrLine& line : ocr_frame(*engine_, frame)) {
    if (line.center_x() < layout.chat_start_x) session_texts.push_back(line.text);
    if (line.center_x() > layout.chat_start_x && line.center_y() < layout.header_h) title += line.text;
  }
  EXPECT_EQ(title, "文件传输助手");
  for (const char* name : {"Hello,Mr Crab", "Pywechat测试群", "文件传输助手"}) {
    EXPECT_NE(std::find(session_texts.begin(), session_texts.end(), name), session_texts.end()) << name;
  }
}

class OcrInit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_models()) GTEST_SKIP() << "model cache or ONNX Runtime missing";
  }
  // The title of the 1100 x 750 fixture, read through an engine.
  static std::string title_read_by(OcrEngine& engine) {
    const Image frame = load_png(kFixtures / "v3_light_green_1100x750.png");
    return text_in(ocr_crop(engine, frame, Rect{330, 0, 900, 85}), json::array({330, 0, 900, 85}), 0);
  }
};

TEST_F(OcrInit, WithoutModelsFolderTheBuiltInModelsRead) {
  TempDir base;
  OcrInitResult result = create_ocr_engine(models_dir_in(base.path()), kRuntime);
  ASSERT_TRUE(result.engine) << result.error;
  EXPECT_EQ(title_read_by(*result.engine), "张伟");
}

TEST_F(OcrInit, UnusableModelFilesFallBackToBuiltIn) {
  TempDir base;
  fs::create_directories(base.path() / "models");
  for (const char* name : {kDetModelFile, kRecModelFile}) std::ofstream(base.path() / "models" / name) << "not a model";
  OcrInitResult result = create_ocr_engine(models_dir_in(base.path()), kRuntime);
  ASSERT_TRUE(result.engine) << result.error;
  EXPECT_EQ(title_read_by(*result.engine), "张伟");
}

TEST_F(OcrInit, MissingRuntimeIsAClearError) {
  TempDir base;
  const OcrInitResult result = init_ocr(base.path());
  EXPECT_FALSE(result.engine);
  EXPECT_NE(result.error.find("ONNX Runtime"), std::string::npos) << result.error;
}

TEST(ModelsDir, BesideTheExecutableElseInternal) {
  TempDir base;
  EXPECT_EQ(models_dir_in(base.path()), base.path() / "_internal" / "models");
  fs::create_directories(base.path() / "models");
  EXPECT_EQ(models_dir_in(base.path()), base.path() / "models");
}

}  // namespace
}  // namespace quelora
