// What the scan-and-reply cycle costs over time.
//
// BM_IdleClient: the real OCR engine on a simulated client window that shows a text-rich
// screenshot, unchanged, with the main loop's 1.0 s pause (virtual time): process CPU
// time per minute with and without reusing unchanged OCR readings, lines per pass and the
// reuse hit counts. Needs the model cache and the ONNX Runtime library.
//
// BM_Soak: 10,000 cycles with traffic on the simulated desktop and the fake OCR engine;
// resident memory after warm-up and at the end.
#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <random>

#include <opencv2/imgproc.hpp>

#include "common/settings.h"
#include "daemon/core/daemon_context.h"
#include "daemon/cycle/ocr_reuse.h"
#include "daemon/cycle/scan_cycle.h"
#include "daemon/ocr/ocr_init.h"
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
using platform::sim::SimDesktop;

class NoService final : public platform::Http {
 public:
  platform::HttpResponse send(const platform::HttpRequest&) override { return {200, R"({"choices":[{"message":{"content":"好的"}}]})", ""}; }
};

Image load_fixture(const char* name) {
  Image image = load_png(fixtures_dir() / name);
  if (image.empty()) throw std::runtime_error(std::string("missing fixture ") + name);
  return image;
}

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double resident_mib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

void write_settings(const fs::path& file, const std::vector<std::string>& whitelist, platform::Protect& protect) {
  Settings settings = panel_default_settings();
  settings["whitelist"] = whitelist;
  settings["openai_api"]["api_key"] = "sk-bench";
  save_panel_config(file, settings, protect);
}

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
  std::uint64_t passes = 0;
  std::uint64_t total_lines = 0;

 private:
  OcrEngine& engine_;
};

OcrEngine& real_engine() {
  static std::unique_ptr<OcrEngine> engine = [] {
    OcrInitResult result = create_ocr_engine(QUELORA_MODELS_DIR, QUELORA_ORT_LIBRARY);
    if (!result.engine) throw std::runtime_error(result.error);
    return std::move(result.engine);
  }();
  return *engine;
}

// Arg 0: reuse on (1) or off (0). Arg 1: virtual seconds measured; CPU is scaled to a minute.
void BM_IdleClient(benchmark::State& state) {
  const bool reuse_on = state.range(0) != 0;
  const double measured_seconds = static_cast<double>(state.range(1));
  TempDir dir;
  SimDesktop desktop;
  platform::sim::SimPicture screenshot(load_fixture("v3_light_green_1100x750.png"));
  platform::sim::SimWindow window;
  window.class_name = platform::sim::chat_client_class_v3;
  window.title = platform::sim::chat_client_title;
  window.rect = {0, 0, 1100, 750};
  window.thread_id = 7000;
  window.content = &screenshot;
  const platform::WindowHandle hwnd = desktop.add_window(window);
  NoService service;
  platform::Platform os = desktop.platform(service);
  const SharedFiles files = shared_files_in(dir.path());
  write_settings(files.settings, {"张伟"}, desktop.protect);  // the open conversation's title
  RunLog log(files.run_log, desktop.clock);

  CountingEngine counted(real_engine());
  ReusingOcrEngine reusing(counted);
  OcrEngine& engine = reuse_on ? static_cast<OcrEngine&>(reusing) : counted;
  DaemonContext ctx{os, engine, log, files, {}};

  // Warm-up: the engine settles and the open conversation's text is taken up once.
  for (int i = 0; i < 3; ++i) {
    scan_and_reply_wechat(ctx, hwnd);
    desktop.clock.sleep(1.0);
  }
  const std::uint64_t passes_before = counted.passes;
  const std::uint64_t lines_before = counted.total_lines;
  const ReusingOcrEngine::Counts counts_before = reusing.counts();
  double cpu = 0.0;
  int cycles = 0;
  for (auto _ : state) {
    const double start_cpu = cpu_seconds();
    const double until = desktop.clock.now() + measured_seconds;
    while (desktop.clock.now() < until) {
      scan_and_reply_wechat(ctx, hwnd);
      desktop.clock.sleep(1.0);
      ++cycles;
    }
    cpu += cpu_seconds() - start_cpu;
  }
  const double per_minute = cpu * 60.0 / (measured_seconds * static_cast<double>(state.iterations()));
  state.counters["cycles"] = cycles;
  state.counters["cpu_s_per_min"] = per_minute;
  state.counters["core_pct"] = per_minute / 60.0 * 100.0;
  state.counters["engine_runs"] = static_cast<double>(counted.passes - passes_before);
  state.counters["lines_per_pass"] = counted.passes > 0 ? static_cast<double>(counted.total_lines) / counted.passes : 0.0;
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
  fake.set_crop_rule([](int w, int h) { return chat_crop_box(w, h, compute_wechat_layout(w, h)); });
  fake.set_strip_rule([](int w, int h) { return title_strip(compute_wechat_layout(w, h)); });
  ReusingOcrEngine reusing(fake);
  NoService service;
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

}  // namespace
}  // namespace quelora

BENCHMARK_MAIN();
