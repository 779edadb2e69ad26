// Speed of the OCR passes on rendered screenshots, and of the bare networks on the same
// inputs, with a warm engine. Needs the model cache and the ONNX Runtime library.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "daemon/ocr/cls_net.h"
#include "daemon/ocr/det_net.h"
#include "daemon/ocr/ocr_init.h"
#include "daemon/ocr/ocr_models.h"
#include "daemon/ocr/ocr_passes.h"
#include "daemon/ocr/ort_runtime.h"
#include "daemon/ocr/ppocr_engine.h"
#include "daemon/ocr/rec_net.h"
#include "daemon/ocr/window_layout.h"
#include "tests/support/screens/fixture_screens.h"

namespace quelora {
namespace {


constexpr int kWarmUpRuns = 2;  // ONNX Runtime settles slowly

Image load_fixture(const char* name) { return load_png(fixtures_dir() / name); }

// Creating the engine also loads the runtime, which the bare networks below need.
std::unique_ptr<OcrEngine> create_engine() {
  OcrInitResult result = create_ocr_engine(QUELORA_MODELS_DIR, QUELORA_ORT_LIBRARY);
  if (!result.engine) throw std::runtime_error(result.error);
  return std::move(result.engine);
}

// The engine and, separately, the bare networks with the same session settings.
struct Bench {
  Bench() {
    if (std::string error = read_model_files(QUELORA_MODELS_DIR, files); !error.empty()) throw std::runtime_error(error);
    options = ocr_session_options(env);
    det.emplace(env, files.view().det, options);
    rec.emplace(env, files.view().rec, caller_thread_session_options(), load_dictionary(files.dictionary), threads);
    cls.emplace(env, files.view().cls, options);
  }
  std::unique_ptr<OcrEngine> engine = create_engine();
  ModelFiles files;
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  Ort::Env env = make_ocr_env(threads);
  Ort::SessionOptions options{nullptr};
  std::optional<DbNet> det;
  std::optional<CrnnNet> rec;
  std::optional<AngleNet> cls;
};

Bench& bench() {
  static Bench instance;
  return instance;
}

template <typename Pass>
void run_pass(benchmark::State& state, Pass pass) {
  for (int i = 0; i < kWarmUpRuns; ++i) pass();
  std::size_t lines = 0;
  for (auto _ : state) lines = pass();
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_FullFrame(benchmark::State& state, const char* fixture) {
  const Image frame = load_fixture(fixture);
  const double scale = measure_wechat_layout(frame).scale;
  run_pass(state, [&] { return ocr_frame(*bench().engine, frame, scale).size(); });
}

void BM_ChatCrop(benchmark::State& state, const char* fixture) {
  const Image frame = load_fixture(fixture);
  const WindowLayout layout = measure_wechat_layout(frame);
  const Rect crop = chat_crop_box(frame.width, frame.height, layout);
  run_pass(state, [&] { return ocr_crop(*bench().engine, frame, crop, layout.scale).size(); });
}

// The full pass as the daemon runs it on a screen drawn `factor` times larger (the corpus's
// 1920-px window, drawn at about 125 %, and the same window drawn twice as large, 3840 px wide):
// its time, the UI scale measured, the lines found, and how many of the screen's names and
// message lines (its ground truth) they hold.
void BM_ScaledFullFrame(benchmark::State& state, const char* screen, double factor) {
  const std::string name = std::string("corpus/") + screen;
  const Image frame = resized_screen(load_fixture((name + ".png").c_str()), factor);
  const WindowLayout layout = measure_wechat_layout(frame);
  std::vector<OcrLine> lines;
  run_pass(state, [&] {
    lines = ocr_frame(*bench().engine, frame, layout.scale);
    return lines.size();
  });
  const nlohmann::json truth = load_fixture_scene(name);
  std::vector<std::string> wanted;
  for (const auto& row : truth["session_rows"]) wanted.push_back(row.value("shown_name", row["name"].get<std::string>()));
  for (const auto& bubble : truth["bubbles"]) wanted.push_back(bubble["text"]);
  int found = 0;
  for (const std::string& text : wanted) {
    // A wrapped bubble is found by its first line's start.
    const std::u32string head = normalized(text).substr(0, 6);
    found += std::any_of(lines.begin(), lines.end(), [&](const OcrLine& l) {
      return normalized(l.text).find(head) != std::u32string::npos;
    });
  }
  state.counters["truth_found"] = found;
  state.counters["truth_total"] = static_cast<double>(wanted.size());
  state.counters["ui_scale"] = layout.scale;
}

// The networks as the full-frame pass runs them: lines found on a copy reduced above
// 1100 px wide, read from the frame itself.
void BM_DetectOnly(benchmark::State& state, const char* fixture) {
  const Image frame = load_fixture(fixture);
  const cv::Mat input = network_image(frame);
  run_pass(state, [&] { return bench().det->detect(input, frame_ratio(frame.width)).size(); });
}

std::vector<cv::Mat> line_crops(const Image& frame) {
  const cv::Mat input = network_image(frame);
  std::vector<cv::Mat> crops;
  for (const TextBox& box : bench().det->detect(input, frame_ratio(frame.width))) {
    crops.push_back(crop_text_box(input, box.points));
  }
  return crops;
}

void BM_ClassifyOnly(benchmark::State& state, const char* fixture) {
  const std::vector<cv::Mat> crops = line_crops(load_fixture(fixture));
  run_pass(state, [&] { return bench().cls->upside_down(crops).size(); });
}

void BM_RecognizeOnly(benchmark::State& state, const char* fixture) {
  const std::vector<cv::Mat> crops = line_crops(load_fixture(fixture));
  run_pass(state, [&] { return bench().rec->recognize(crops).size(); });
}

// Start-up cost: the runtime is already loaded, so this is the three sessions and the dictionary.
void BM_EngineCreation(benchmark::State& state, bool built_in) {
  bench();  // loads the runtime
  for (auto _ : state) {
    OcrInitResult result = create_ocr_engine(built_in ? "" : QUELORA_MODELS_DIR, QUELORA_ORT_LIBRARY);
    if (!result.engine) state.SkipWithError(result.error.c_str());
  }
}
BENCHMARK_CAPTURE(BM_EngineCreation, model_files, false)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_EngineCreation, built_in, true)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly();

#define OCR_BENCH(fn, name, fixture) \
  BENCHMARK_CAPTURE(fn, name, fixture)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly()

OCR_BENCH(BM_FullFrame, full_1100x750, "v3_light_green_1100x750.png");
OCR_BENCH(BM_FullFrame, reduced_1200x750, "cut_names_1200x750.png");
OCR_BENCH(BM_FullFrame, reduced_1400x900, "bubbles_1400x900.png");
BENCHMARK_CAPTURE(BM_ScaledFullFrame, window_1920, "v4_light_long_wrapped_1920x1040", 1.0)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK_CAPTURE(BM_ScaledFullFrame, window_3840_drawn_twice, "v4_light_long_wrapped_1920x1040", 2.0)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly();
OCR_BENCH(BM_ChatCrop, crop_1100x750, "v3_light_green_1100x750.png");
OCR_BENCH(BM_ChatCrop, crop_1400x900, "bubbles_1400x900.png");
OCR_BENCH(BM_DetectOnly, full_1100x750, "v3_light_green_1100x750.png");
OCR_BENCH(BM_DetectOnly, reduced_1200x750, "cut_names_1200x750.png");
OCR_BENCH(BM_ClassifyOnly, full_1100x750, "v3_light_green_1100x750.png");
OCR_BENCH(BM_ClassifyOnly, reduced_1200x750, "cut_names_1200x750.png");
OCR_BENCH(BM_RecognizeOnly, full_1100x750, "v3_light_green_1100x750.png");
OCR_BENCH(BM_RecognizeOnly, reduced_1200x750, "cut_names_1200x750.png");

}  // namespace
}  // namespace quelora

BENCHMARK_MAIN();
