// Screen reading of one 1100 x 750 frame with 40 OCR lines: survey, title, bubbles, pending text.
#include <benchmark/benchmark.h>

#include "daemon/ocr/window_layout.h"
#include "daemon/reading/chat_pane.h"
#include "daemon/reading/session_survey.h"
#include "tests/unit/reading_fixtures.h"

using namespace quelora;
using namespace quelora::testing;

// Builds a synthetic chat window and times the reading steps on it. Scene paints coloured areas
// into a white frame and adds the text boxes by hand, so no OCR engine runs here. Ten session rows
// go on the left, title text at the top and eight messages on the right, green-backed ones
// alternating with plain ones. The benchmark loop passes frame and lines through survey, title and
// bubbles, and the pending step then works on the bubbles just parsed.
struct Scene {
  Image frame = filled_frame(kWhite);
  std::vector<OcrLine> lines;
  Scene() {
    paint_area(frame, {60, 90, 320, 150}, {0, 194, 100});
    for (int i = 0; i < 10; ++i) {
      const double cy = 110 + 60 * i;
      lines.push_back(line_box(124, cy - 8, 180, cy + 8, "联系人" + std::to_string(i)));
      lines.push_back(line_box(278, cy - 7, 308, cy + 7, "10:4" + std::to_string(i)));
      lines.push_back(line_box(124, cy + 16, 220, cy + 30, "预览文字预览文字"));
      // Rows 0, 3, 6 and 9 get a badge, 10 to 25 pixels above the centre of the row's name.
      if (i % 3 == 0) paint_area(frame, {100, static_cast<int>(cy) - 25, 115, static_cast<int>(cy) - 10}, kBadgeRed);
    }
    lines.push_back(line_box(344, 40, 376, 58, "张伟"));
    lines.push_back(line_box(1050, 40, 1070, 58, "..."));
    for (int i = 0; i < 8; ++i) {
      const double cy = 140 + 60 * i;
      if (i % 2) {
        paint_area(frame, {800, static_cast<int>(cy) - 15, 1040, static_cast<int>(cy) + 15}, kBubbleGreen);
        lines.push_back(line_box(815, cy - 8, 1025, cy + 8, "好的明天见"));
      } else {
        lines.push_back(line_box(380, cy - 8, 600, cy + 8, "晚上一起吃饭吗？"));
      }
    }
  }
};

static void BM_ReadFrame(benchmark::State& state) {
  // Built before the loop, so the painting is not timed.
  const Scene scene;
  const WindowLayout layout = compute_wechat_layout(kFrameW, kFrameH);
  const std::vector<std::string> whitelist = {"联系人3", "张伟", "李娜"};
  const std::vector<std::string> blacklist = {"微信团队", "文件传输助手"};
  for (auto _ : state) {
    auto survey = survey_session_list(scene.frame, scene.lines, layout, true, whitelist, blacklist);
    auto title = extract_active_chat_title(scene.lines, layout);
    auto bubbles = parse_chat_bubbles_chromatic(scene.lines, scene.frame, layout);
    auto pending = extract_pending_incoming_messages(bubbles);
    // Nothing else uses the results, so these calls keep the compiler from dropping the work
    // behind them.
    benchmark::DoNotOptimize(survey);
    benchmark::DoNotOptimize(title);
    benchmark::DoNotOptimize(pending);
  }
  state.counters["lines"] = static_cast<double>(scene.lines.size());
}
BENCHMARK(BM_ReadFrame)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
