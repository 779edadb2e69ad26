// What the scan-and-reply cycle costs over time.
//
// BM_IdleClient: the real OCR engine on a simulated client window that shows a text-rich
// screenshot, unchanged, with the main loop's 1.0 s pause (virtual time): process CPU
// time per minute with and without reusing unchanged OCR readings, lines per pass and the
// reuse hit counts. Needs the model cache and the ONNX Runtime library.
//
// BM_Soak: 10,000 cycles with traffic on the simulated desktop and the fake OCR engine;
// resident memory after warm-up and at the end.
//
// BM_SoakRealEngine: 1,000 cycles of the real engine on the rendered screenshots, a new one
// every ten cycles, with the 1.0 s pause: resident memory at cycles 100 and 1,000 and after
// a quiet minute on the last screen, the process's peak, and the engine's time per run; with
// the memory arena as the engine sets it up (0) or shrunk after every run (1). Run each in a
// process of its own: the peak is the process's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <random>

#include <opencv2/imgproc.hpp>

#include "bench/bench_support.h"
#include "daemon/core/daemon_context.h"
#include "daemon/core/main_loop.h"
#include "daemon/cycle/ocr_reuse.h"
#include "daemon/cycle/scan_cycle.h"
#include "daemon/ocr/ort_api.h"
#include "daemon/ocr/window_layout.h"
#include "daemon/reading/chat_pane.h"
#include "platform/sim/sim_chat_client.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_picture.h"
#include "tests/support/fake_ocr.h"
#include "tests/support/screens/fixture_screens.h"
#include "tests/support/temp_dir.h"

namespace quelora {
namespace {

namespace fs = std::filesystem;
using bench::add_client_window;
using bench::InstantChatService;
using bench::real_engine;
using bench::ScreenshotContent;
using bench::write_settings;
using platform::sim::SimDesktop;

Image load_fixture(const char* name) {
  Image image = load_png(fixtures_dir() / name);
  if (image.empty()) throw std::runtime_error(std::string("missing fixture ") + name);
  return image;
}

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// A memory figure of this process from /proc/self/status ("VmRSS", "VmHWM") in MiB.
double status_mib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0.0;
}

double resident_mib() { return status_mib("VmRSS"); }

// Counts the engine's passes and the lines they return, around any engine.
class CountingEngine final : public OcrEngine {
 public:
  explicit CountingEngine(OcrEngine& engine) : engine_(engine) {}
  std::vector<OcrLine> recognize(const Image& image, double detection_scale) override {
    std::vector<OcrLine> lines = engine_.recognize(image, detection_scale);
    ++passes;
    total_lines += lines.size();
    return lines;
  }
  void on_pause(double now) override { engine_.on_pause(now); }
  std::uint64_t passes = 0;
  std::uint64_t total_lines = 0;

 private:
  OcrEngine& engine_;
};

// Arg 0: reuse on (1) or off (0). Arg 1: virtual seconds measured; CPU is scaled to a minute.
void BM_IdleClient(benchmark::State& state) {
  const bool reuse_on = state.range(0) != 0;
  const double measured_seconds = static_cast<double>(state.range(1));
  TempDir dir;
  SimDesktop desktop;
  platform::sim::SimPicture screenshot(load_fixture("v3_light_green_1100x750.png"));
  add_client_window(desktop, screenshot, 3, 1100, 750);
  InstantChatService service;
  platform::Platform os = desktop.platform(service);
  const SharedFiles files = shared_files_in(dir.path());
  write_settings(files.settings, {"张伟"}, desktop.protect);  // the open conversation's title
  RunLog log(files.run_log, desktop.clock);

  CountingEngine counted(real_engine());
  ReusingOcrEngine reusing(counted);
  OcrEngine& engine = reuse_on ? static_cast<OcrEngine&>(reusing) : counted;
  DaemonContext ctx{os, engine, log, files, {}};

  // Warm-up: the engine settles and the open conversation's text is taken up once.
  for (int i = 0; i < 3; ++i) desktop.clock.sleep(run_main_loop_iteration(ctx, scan_and_reply_wechat));
  const std::uint64_t passes_before = counted.passes;
  const std::uint64_t lines_before = counted.total_lines;
  const ReusingOcrEngine::Counts counts_before = reusing.counts();
  double cpu = 0.0;
  int cycles = 0;
  for (auto _ : state) {
    const double start_cpu = cpu_seconds();
    const double until = desktop.clock.now() + measured_seconds;
    while (desktop.clock.now() < until) {
      desktop.clock.sleep(run_main_loop_iteration(ctx, scan_and_reply_wechat));
      ++cycles;
    }
    cpu += cpu_seconds() - start_cpu;
  }
  const double per_minute = cpu * 60.0 / (measured_seconds * static_cast<double>(state.iterations()));
  state.counters["cycles"] = cycles;
  state.counters["cpu_s_per_min"] = per_minute;
  state.counters["core_pct"] = per_minute / 60.0 * 100.0;
  state.counters["engine_runs"] = static_cast<double>(counted.passes - passes_before);
  state.counters["lines_per_pass"] =
      counted.passes > 0 ? static_cast<double>(counted.total_lines) / counted.passes : 0.0;
  state.counters["reuse_hits"] = static_cast<double>(reusing.counts().hits - counts_before.hits);
  state.counters["reuse_misses"] = static_cast<double>(reusing.counts().misses - counts_before.misses);
  (void)lines_before;
}
BENCHMARK(BM_IdleClient)->Args({1, 60})->Args({0, 10})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_Soak(benchmark::State& state) {
  const int total_cycles = static_cast<int>(state.range(0));
  const std::vector<std::string> names = {"张三", "李四", "王五", "赵六", "Alice"};
  TempDir dir;
  SimDesktop desktop;
  platform::sim::SimChatClient client;
  for (const std::string& name : names) client.add_sent(name, "你好");
  client.open(names[0]);
  const platform::WindowHandle hwnd = desktop.add_chat_client(client, 3, {100, 100, 1200, 850});
  testing::FakeOcrEngine fake(desktop, hwnd);
  fake.set_crop_rule([&](int w, int h) { return chat_crop_box(w, h, measure_wechat_layout(client.paint(w, h))); });
  fake.set_strip_rule([&](int w, int h) { return title_strip(measure_wechat_layout(client.paint(w, h))); });
  ReusingOcrEngine reusing(fake);
  InstantChatService service;
  platform::Platform os = desktop.platform(service);
  const SharedFiles files = shared_files_in(dir.path());
  write_settings(files.settings, names, desktop.protect);
  RunLog log(files.run_log, desktop.clock);
  DaemonContext ctx{os, reusing, log, files, {}};
  std::mt19937 rng(7);

  const auto run = [&](int cycles) {
    for (int i = 0; i < cycles; ++i) {
      if (i % 10 == 0) client.receive(names[rng() % names.size()], "消息" + std::to_string(rng() % 1000));
      scan_and_reply_wechat(ctx, hwnd);
      desktop.clock.sleep(0.2);
    }
  };
  const int warm_up = total_cycles / 10;
  run(warm_up);
  const double after_warm_up = resident_mib();
  for (auto _ : state) run(total_cycles - warm_up);
  state.counters["rss_mib_after_warmup"] = after_warm_up;
  state.counters["rss_mib_at_end"] = resident_mib();
  state.counters["sends"] = static_cast<double>(client.sends().size());
  state.counters["contacts_in_memory"] = static_cast<double>(ctx.state.api_conversation_history.size());
}
BENCHMARK(BM_Soak)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Shrinks the runtime's CPU arena after every network run, without changing the engine: the
// runtime's function table is copied with Run wrapped to pass run options that ask for it.
class ArenaShrinkage {
 public:
  ArenaShrinkage() : original_(&Ort::GetApi()), patched_(*original_) {
    Ort::ThrowOnError(original_->CreateRunOptions(&shrinking_));
    Ort::ThrowOnError(original_->AddRunConfigEntry(shrinking_, "memory.enable_memory_arena_shrinkage", "cpu:0"));
    active_ = this;
    patched_.Run = &run_shrinking;
    Ort::InitApi(&patched_);
  }
  ~ArenaShrinkage() {
    Ort::InitApi(original_);
    active_ = nullptr;
    original_->ReleaseRunOptions(shrinking_);
  }
  ArenaShrinkage(const ArenaShrinkage&) = delete;
  ArenaShrinkage& operator=(const ArenaShrinkage&) = delete;

 private:
  static OrtStatus* ORT_API_CALL run_shrinking(OrtSession* session, const OrtRunOptions* options,
                                               const char* const* input_names, const OrtValue* const* inputs,
                                               size_t input_count, const char* const* output_names, size_t output_count,
                                               OrtValue** outputs) noexcept {
    return active_->original_->Run(session, options != nullptr ? options : active_->shrinking_, input_names, inputs,
                                   input_count, output_names, output_count, outputs);
  }

  static inline ArenaShrinkage* active_ = nullptr;
  const OrtApi* original_;
  OrtApi patched_;
  OrtRunOptions* shrinking_ = nullptr;
};

// Times the runs of the engine it wraps: wall clock, and the process's CPU time, which a busy
// machine inflates less.
class TimedEngine final : public OcrEngine {
 public:
  explicit TimedEngine(OcrEngine& engine) : engine_(engine) {}
  std::vector<OcrLine> recognize(const Image& image, double detection_scale) override {
    const auto start = std::chrono::steady_clock::now();
    const double start_cpu = cpu_seconds();
    std::vector<OcrLine> lines = engine_.recognize(image, detection_scale);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += cpu_seconds() - start_cpu;
    ++runs;
    return lines;
  }
  void on_pause(double now) override { engine_.on_pause(now); }
  double seconds = 0.0;
  double cpu = 0.0;
  std::uint64_t runs = 0;

 private:
  OcrEngine& engine_;
};

// A rendered screenshot, read from disk when shown so that the others take no memory, with
// the names the daemon answers on it and its client's version.
struct SoakScreen {
  fs::path png;
  std::vector<std::string> names;
  int version = 3;
};

std::vector<SoakScreen> soak_screens() {
  std::vector<std::string> stems;
  for (const fs::path& dir : {fixtures_dir(), fixtures_dir() / "corpus"}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() == ".png")
        stems.push_back(fs::relative(entry.path(), fixtures_dir()).replace_extension().string());
    }
  }
  std::sort(stems.begin(), stems.end());
  std::vector<SoakScreen> screens;
  for (const std::string& stem : stems) {
    const nlohmann::json scene = load_fixture_scene(stem);
    SoakScreen screen{fixtures_dir() / (stem + ".png"), {}, scene.value("client", "3") == "4.x" ? 4 : 3};
    if (scene.contains("whitelist")) screen.names = scene["whitelist"].get<std::vector<std::string>>();
    if (scene["title"].is_string()) screen.names.push_back(scene["title"]);
    screens.push_back(std::move(screen));
  }
  return screens;
}

void BM_SoakRealEngine(benchmark::State& state) {
  const bool shrink = state.range(0) != 0;
  const int total_cycles = static_cast<int>(state.range(1));
  constexpr int kCyclesPerScreen = 10;
  constexpr int kEarlyCycle = 100;
  constexpr int kQuietCycles = 70;
  OcrEngine& engine = real_engine();
  std::optional<ArenaShrinkage> shrinkage;
  if (shrink) shrinkage.emplace();
  const double rss_with_engine = resident_mib();

  const std::vector<SoakScreen> screens = soak_screens();
  std::vector<std::string> whitelist;
  for (const SoakScreen& screen : screens) whitelist.insert(whitelist.end(), screen.names.begin(), screen.names.end());
  TempDir dir;
  SimDesktop desktop;
  ScreenshotContent content{Image()};
  const platform::WindowHandle hwnd = add_client_window(desktop, content, 3, 0, 0);  // sized by each screen
  InstantChatService service;
  platform::Platform os = desktop.platform(service);
  const SharedFiles files = shared_files_in(dir.path());
  write_settings(files.settings, whitelist, desktop.protect);
  RunLog log(files.run_log, desktop.clock);
  TimedEngine timed(engine);
  ReusingOcrEngine reusing(timed);
  DaemonContext ctx{os, reusing, log, files, {}};

  double rss_early = 0.0;
  for (auto _ : state) {
    for (int cycle = 0; cycle < total_cycles; ++cycle) {
      if (cycle % kCyclesPerScreen == 0) {
        const SoakScreen& screen = screens[static_cast<std::size_t>(cycle / kCyclesPerScreen) % screens.size()];
        Image picture = load_png(screen.png);
        if (picture.empty()) throw std::runtime_error("unreadable fixture " + screen.png.string());
        platform::sim::SimWindow& shown = *desktop.find(hwnd);
        shown.class_name =
            screen.version == 4 ? platform::sim::chat_client_class_v4 : platform::sim::chat_client_class_v3;
        shown.rect = {0, 0, picture.width, picture.height};
        content.show(std::move(picture));
      }
      desktop.clock.sleep(run_main_loop_iteration(ctx, scan_and_reply_wechat));
      if (cycle + 1 == kEarlyCycle) rss_early = resident_mib();
    }
  }
  const double rss_end = resident_mib();
  // Then a quiet minute and more on the last screen, at the main loop's pace: the engine gives
  // back its working memory, which is what the daemon holds between bursts of messages.
  const std::uint64_t runs_before_quiet = timed.runs;
  for (int cycle = 0; cycle < kQuietCycles; ++cycle)
    desktop.clock.sleep(run_main_loop_iteration(ctx, scan_and_reply_wechat));
  const double rss_quiet = resident_mib();
  // The picture the client shows and the last few paints the simulated desktop keeps for
  // tests: memory of the bench, not of the daemon, to be subtracted from the resident figures.
  double sim_bytes = static_cast<double>(content.picture().rgb.size());
  for (const platform::sim::SimPaintRecord& paint : desktop.recent_paints())
    sim_bytes += static_cast<double>(paint.frame.rgb.size());
  state.counters["sim_frames_mib"] = sim_bytes / (1024.0 * 1024.0);
  state.counters["rss_mib_with_engine"] = rss_with_engine;
  state.counters["rss_mib_cycle_100"] = rss_early;
  state.counters["rss_mib_cycle_1000"] = rss_end;
  state.counters["growth_mib"] = rss_end - rss_early;
  state.counters["rss_mib_after_quiet_minute"] = rss_quiet;
  state.counters["engine_runs_while_quiet"] = static_cast<double>(timed.runs - runs_before_quiet);
  state.counters["peak_mib"] = status_mib("VmHWM");
  state.counters["engine_runs"] = static_cast<double>(timed.runs);
  const double runs = static_cast<double>(std::max<std::uint64_t>(timed.runs, 1));
  state.counters["ms_per_engine_run"] = timed.seconds * 1000.0 / runs;
  state.counters["cpu_ms_per_engine_run"] = timed.cpu * 1000.0 / runs;
  constexpr std::uint8_t kVkReturn = 0x0D;
  state.counters["enter_presses"] = static_cast<double>(
      std::count_if(desktop.key_events().begin(), desktop.key_events().end(),
                    [](const platform::sim::SimKeyEvent& key) { return key.virtual_key == kVkReturn && !key.key_up; }));
}
BENCHMARK(BM_SoakRealEngine)->Args({0, 1000})->Args({1, 1000})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace quelora

BENCHMARK_MAIN();
