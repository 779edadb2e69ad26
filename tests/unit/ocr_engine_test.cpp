// Real OCR on rendered screenshots of the client. Needs the model cache and the ONNX
// Runtime library; skips when they are absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "daemon/ocr/ocr_init.h"
#include "daemon/ocr/ocr_passes.h"
#include "daemon/ocr/window_layout.h"
#include "tests/support/temp_dir.h"

namespace quelora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kModels = QUELORA_MODELS_DIR;
const fs::path kRuntime = QUELORA_ORT_LIBRARY;
const fs::path kFixtures = fs::path(QUELORA_SOURCE_DIR) / "tests" / "fixtures";

bool have_models() { return fs::exists(kModels / kDetModelFile) && fs::exists(kModels / kRecModelFile) && fs::exists(kRuntime); }

Image load_png(const fs::path& path) {
  const cv::Mat bgr = cv::imread(path.string(), cv::IMREAD_COLOR);
  Image image(bgr.cols, bgr.rows);
  cv::Mat rgb(image.height, image.width, CV_8UC3, image.rgb.data());
  if (!bgr.empty()) cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  return image;
}

json load_truth(const std::string& name) {
  std::ifstream in(kFixtures / (name + ".json"));
  return json::parse(in);
}

std::u32string code_points(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    out.push_back(cp);
    i += 1 + extra;
  }
  return out;
}

// What the readers tolerate anyway: blanks, full- vs half-width punctuation, and the
// look-alikes 0/O/o and 1/l/I.
std::u32string normalized(const std::string& text) {
  static const std::map<char32_t, char32_t> same = {
      {U'？', U'?'}, {U'，', U','}, {U'：', U':'}, {U'！', U'!'}, {U'（', U'('}, {U'）', U')'},
      {U'O', U'0'},  {U'o', U'0'},  {U'l', U'1'},  {U'I', U'1'},  {U'|', U'1'}};
  std::u32string out;
  for (char32_t c : code_points(text)) {
    if (c == U' ' || c == U'\u3000') continue;
    const auto it = same.find(c);
    out.push_back(it == same.end() ? c : it->second);
  }
  return out;
}

std::size_t edit_distance(const std::u32string& a, const std::u32string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

bool inside(const OcrLine& line, const json& box, double margin) {
  return line.center_x() >= box[0].get<double>() - margin && line.center_x() <= box[2].get<double>() + margin &&
         line.center_y() >= box[1].get<double>() - margin && line.center_y() <= box[3].get<double>() + margin;
}

// Texts of the lines whose centres fall inside a box, joined in the engine's order.
std::string text_in(const std::vector<OcrLine>& lines, const json& box, double margin) {
  std::string joined;
  for (const OcrLine& line : lines) {
    if (inside(line, box, margin)) joined += line.text;
  }
  return joined;
}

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
    r.truth = load_truth(name);
    r.layout = compute_wechat_layout(r.frame.width, r.frame.height);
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
  static inline const fs::path kRealShots = "/work/shared/realshots";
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
