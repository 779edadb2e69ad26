// How soon the daemon answers a new message in the open conversation, with the real OCR
// engine on the rendered screenshots of tests/fixtures shown by a simulated client
// window: from the first capture that shows the message to the Enter key, the owner idle and
// the chat service answering at once. Waits (the settle wait among them) pass in virtual time
// and count for nothing; the main loop's pause before that first capture is printed apart.
//
// Each reaction starts a fresh daemon state on the screen as it was before the contact's
// pending messages came (their text painted over), runs one cycle there, then shows the
// screen with the messages and times the next cycle. Printed per reaction and as medians over
// all: the total and its parts (capture, each OCR pass, the decisions in between, the input).
// Given a quiet spell, the cycles go on that long on the unchanged screen first: after a quiet
// minute the engine has given back its working memory, and the reaction maps it afresh.
//
//   reaction_bench [rounds [quiet_seconds]]     (2 rounds, no quiet spell when not given)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "daemon/core/daemon_context.h"
#include "daemon/core/main_loop.h"
#include "daemon/cycle/ocr_reuse.h"
#include "daemon/cycle/scan_cycle.h"
#include "daemon/ocr/ocr_passes.h"
#include "daemon/ocr/window_layout.h"
#include "daemon/reading/chat_pane.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/screens/fixture_screens.h"
#include "tests/support/temp_dir.h"

namespace quelora {
namespace {

namespace fs = std::filesystem;
using Stopwatch = std::chrono::steady_clock;
using platform::sim::SimDesktop;

double seconds_since(Stopwatch::time_point start) {
  return std::chrono::duration<double>(Stopwatch::now() - start).count();
}

struct PassTime {
  std::string kind;  // "full", "chat", "title" or the image's size
  double seconds = 0.0;
  bool reused = false;
};

// What one timed cycle spent where, up to the Enter key.
struct Probe {
  bool armed = false;
  std::optional<Stopwatch::time_point> first_capture;
  std::optional<Stopwatch::time_point> enter;
  double capture_seconds = 0.0;
  double input_seconds = 0.0;
  std::vector<PassTime> passes;

  bool measuring() const { return armed && !enter; }
};

// Adds the time a call took to `bucket` while the probe measures.
template <typename Call>
auto timed(Probe& probe, double& bucket, Call&& call) {
  const Stopwatch::time_point start = Stopwatch::now();
  auto result = call();
  if (probe.measuring()) bucket += seconds_since(start);
  return result;
}

class TimedCapture final : public platform::ScreenCapture {
 public:
  TimedCapture(platform::ScreenCapture& inner, Probe& probe) : inner_(inner), probe_(probe) {}
  std::optional<Image> paint_window(platform::WindowHandle w, int width, int height) override {
    if (probe_.measuring() && !probe_.first_capture) probe_.first_capture = Stopwatch::now();
    return timed(probe_, probe_.capture_seconds, [&] { return inner_.paint_window(w, width, height); });
  }
  Image copy_screen(const Rect& area) override {
    return timed(probe_, probe_.capture_seconds, [&] { return inner_.copy_screen(area); });
  }

 private:
  platform::ScreenCapture& inner_;
  Probe& probe_;
};

class TimedInput final : public platform::Input {
 public:
  TimedInput(platform::Input& inner, Probe& probe) : inner_(inner), probe_(probe) {}
  void post_mouse(platform::WindowHandle w, platform::MouseMessage msg, int x, int y) override {
    timed(probe_, probe_.input_seconds, [&] { return (inner_.post_mouse(w, msg, x, y), 0); });
  }
  void key_event(std::uint8_t virtual_key, bool key_up) override {
    constexpr std::uint8_t kVkReturn = 0x0D;
    timed(probe_, probe_.input_seconds, [&] { return (inner_.key_event(virtual_key, key_up), 0); });
    if (probe_.measuring() && virtual_key == kVkReturn && !key_up) probe_.enter = Stopwatch::now();
  }
  std::optional<double> seconds_since_last_input() override {
    return timed(probe_, probe_.input_seconds, [&] { return inner_.seconds_since_last_input(); });
  }

 private:
  platform::Input& inner_;
  Probe& probe_;
};

// The clipboard's part of putting the reply in counts as input.
class TimedClipboard final : public platform::Clipboard {
 public:
  TimedClipboard(platform::Clipboard& inner, Probe& probe) : inner_(inner), probe_(probe) {}
  std::optional<std::string> text() override {
    return timed(probe_, probe_.input_seconds, [&] { return inner_.text(); });
  }
  bool set_text(const std::string& utf8) override {
    return timed(probe_, probe_.input_seconds, [&] { return inner_.set_text(utf8); });
  }
  std::optional<platform::ClipboardSnapshot> snapshot(std::size_t max_bytes) override {
    return timed(probe_, probe_.input_seconds, [&] { return inner_.snapshot(max_bytes); });
  }
  bool restore(const platform::ClipboardSnapshot& snapshot) override {
    return timed(probe_, probe_.input_seconds, [&] { return inner_.restore(snapshot); });
  }
  bool set_private_text(const std::string& utf8) override {
    return timed(probe_, probe_.input_seconds, [&] { return inner_.set_private_text(utf8); });
  }
  std::uint32_t sequence_number() override {
    return timed(probe_, probe_.input_seconds, [&] { return inner_.sequence_number(); });
  }

 private:
  platform::Clipboard& inner_;
  Probe& probe_;
};

// Times every pass the daemon asks for, named by what the image is of the frame.
class TimedPasses final : public OcrEngine {
 public:
  TimedPasses(ReusingOcrEngine& reusing, Probe& probe, int frame_width, int frame_height)
      : reusing_(reusing), probe_(probe), width_(frame_width), height_(frame_height) {}
  std::vector<OcrLine> recognize(const Image& image, double detection_scale) override {
    // The crops are cut from the last whole frame's measured layout.
    if (image.width == width_ && image.height == height_) layout_ = measure_wechat_layout(image);
    const std::uint64_t hits = reusing_.counts().hits;
    const Stopwatch::time_point start = Stopwatch::now();
    std::vector<OcrLine> lines = reusing_.recognize(image, detection_scale);
    if (probe_.measuring())
      probe_.passes.push_back({kind_of(image), seconds_since(start), reusing_.counts().hits != hits});
    return lines;
  }
  void on_pause(double now) override { reusing_.on_pause(now); }

 private:
  std::string kind_of(const Image& image) const {
    const WindowLayout& layout = layout_;
    const auto is = [&image](int w, int h) { return image.width == w && image.height == h; };
    if (is(width_, height_)) return "full";
    const Rect chat = chat_crop_box(width_, height_, layout);
    if (is(chat.right - chat.left, chat.bottom - chat.top)) return "chat";
    const Rect strip = title_strip(layout);
    if (is(strip.right - strip.left, strip.bottom - strip.top)) return "title";
    return std::to_string(image.width) + "x" + std::to_string(image.height);
  }

  ReusingOcrEngine& reusing_;
  Probe& probe_;
  int width_;
  int height_;
  WindowLayout layout_ = compute_wechat_layout(width_, height_);
};

struct Screen {
  std::string name;
  Image after;   // with the contact's pending messages
  Image before;  // the same screen before they came
  std::vector<std::string> whitelist;
  int version = 3;
};

// The screen as it was before the pending messages came: the text of every line from the
// first pending bubble down is painted over with the colour just left of it, its bubble's.
std::optional<Image> before_pending(OcrEngine& engine, const Image& after) {
  const WindowLayout layout = measure_wechat_layout(after);
  const Rect box = chat_crop_box(after.width, after.height, layout);
  const std::vector<OcrLine> lines = ocr_crop(engine, after, box, layout.scale);
  const PendingMessages pending = extract_pending_incoming_messages(parse_chat_bubbles_chromatic(lines, after, layout));
  if (pending.bubbles.empty()) return std::nullopt;
  Image before = after;
  for (const OcrLine& line : lines) {
    if (line.center_y() < pending.bubbles.front().first_y - 1.0) continue;
    const int left = std::max(box.left, static_cast<int>(std::min(line.box[0].x, line.box[3].x)) - 3);
    const int right = std::min(box.right, static_cast<int>(std::max(line.box[1].x, line.box[2].x)) + 3);
    const int top = std::max(box.top, static_cast<int>(std::min(line.box[0].y, line.box[1].y)) - 3);
    const int bottom = std::min(box.bottom, static_cast<int>(std::max(line.box[2].y, line.box[3].y)) + 3);
    const std::uint8_t* fill = after.pixel(std::max(0, left - 1), static_cast<int>(line.center_y()));
    const std::uint8_t colour[3] = {fill[0], fill[1], fill[2]};
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) std::copy_n(colour, 3, before.pixel(x, y));
    }
  }
  return before;
}

// The rendered screens where a whitelisted contact's conversation is open with messages
// pending: the corpus's that name a target, and the older fixtures' (their title whitelisted).
std::vector<Screen> reaction_screens(OcrEngine& engine) {
  std::vector<Screen> screens;
  for (const fs::path& dir : {fixtures_dir(), fixtures_dir() / "corpus"}) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() != ".json") continue;
      const std::string stem = fs::relative(entry.path(), fixtures_dir()).replace_extension().string();
      const nlohmann::json scene = load_fixture_scene(stem);
      const bool corpus = scene.contains("target");
      if (corpus && (!scene["target"].is_string() || scene["kind"] != "main")) continue;
      if (!corpus && !scene["title"].is_string()) continue;
      Image after = load_png(fixtures_dir() / (stem + ".png"));
      std::optional<Image> before = before_pending(engine, after);
      if (!before) continue;
      std::vector<std::string> whitelist =
          corpus ? scene["whitelist"].get<std::vector<std::string>>() : std::vector<std::string>{scene["title"]};
      screens.push_back({stem, std::move(after), std::move(*before), std::move(whitelist),
                         scene.value("client", "") == "4.x" ? 4 : 3});
    }
  }
  std::sort(screens.begin(), screens.end(), [](const Screen& a, const Screen& b) { return a.name < b.name; });
  return screens;
}

struct Reaction {
  double total = 0.0;
  double capture = 0.0;
  double input = 0.0;
  double decisions = 0.0;
  std::vector<PassTime> passes;
};

std::string last_log_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (!line.empty() && line != "\r") last = line;
  }
  return last;
}

// One reaction on a fresh daemon; nothing when no Enter came (the run log's last line is printed).
std::optional<Reaction> react(OcrEngine& engine, const Screen& screen, double pause, double quiet_seconds) {
  TempDir dir;
  SimDesktop desktop;
  Probe probe;
  TimedCapture capture(desktop, probe);
  TimedInput input(desktop, probe);
  TimedClipboard clipboard(desktop.clipboard, probe);
  bench::InstantChatService service;
  platform::Platform os{desktop,       capture,         input,         clipboard, desktop.processes,
                        desktop.shell, desktop.protect, desktop.clock, service};
  bench::ScreenshotContent content(screen.before);
  const platform::WindowHandle hwnd =
      bench::add_client_window(desktop, content, screen.version, screen.after.width, screen.after.height);
  const SharedFiles files = shared_files_in(dir.path());
  bench::write_settings(files.settings, screen.whitelist, desktop.protect);
  RunLog log(files.run_log, desktop.clock);
  ReusingOcrEngine reusing(engine);
  TimedPasses passes(reusing, probe, screen.after.width, screen.after.height);
  DaemonContext ctx{os, passes, log, files, {}};

  // One cycle on the screen before the message, then the quiet spell's.
  const int cycles_before = 1 + static_cast<int>(std::ceil(quiet_seconds / pause));
  for (int cycle = 0; cycle < cycles_before; ++cycle)
    desktop.clock.sleep(run_main_loop_iteration(ctx, scan_and_reply_wechat));
  content.show(screen.after);
  probe.armed = true;
  scan_and_reply_wechat(ctx, hwnd);
  if (!probe.enter || !probe.first_capture) {
    std::printf("%-36s no Enter: %s\n", screen.name.c_str(), last_log_line(files.run_log).c_str());
    return std::nullopt;
  }
  Reaction r;
  r.total = std::chrono::duration<double>(*probe.enter - *probe.first_capture).count();
  r.capture = probe.capture_seconds;
  r.input = probe.input_seconds;
  r.passes = probe.passes;
  r.decisions = r.total - r.capture - r.input;
  for (const PassTime& p : r.passes) r.decisions -= p.seconds;
  return r;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void print_median(const char* what, const std::vector<double>& seconds) {
  if (seconds.empty()) return;
  std::printf("  %-24s %7.1f ms  (%.1f-%.1f, n=%zu)\n", what, median(seconds) * 1000.0,
              *std::min_element(seconds.begin(), seconds.end()) * 1000.0,
              *std::max_element(seconds.begin(), seconds.end()) * 1000.0, seconds.size());
}

}  // namespace
}  // namespace quelora

int main(int argc, char** argv) {
  using namespace quelora;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
  const double quiet_seconds = argc > 2 ? std::max(0.0, std::atof(argv[2])) : 0.0;
  OcrEngine& engine = bench::real_engine();
  const double pause = panel_default_settings()["check_interval_seconds"].get<double>();
  const std::vector<Screen> screens = reaction_screens(engine);

  std::vector<Reaction> reactions;
  for (int round = 0; round < rounds; ++round) {
    for (const Screen& screen : screens) {
      const std::optional<Reaction> r = react(engine, screen, pause, quiet_seconds);
      if (!r) continue;
      std::printf("%-36s %6.0f ms = capture %.1f + passes [", screen.name.c_str(), r->total * 1000.0,
                  r->capture * 1000.0);
      for (const PassTime& p : r->passes)
        std::printf(" %s %.0f%s", p.kind.c_str(), p.seconds * 1000.0, p.reused ? " reused" : "");
      std::printf(" ] + decisions %.1f + input %.1f\n", r->decisions * 1000.0, r->input * 1000.0);
      reactions.push_back(*r);
    }
  }

  // The n-th pass of each kind, in the order the cycle runs them.
  std::vector<double> total, capture, decisions, input;
  std::map<std::string, std::vector<double>> by_pass;
  std::vector<std::string> pass_order;
  for (const Reaction& r : reactions) {
    total.push_back(r.total);
    capture.push_back(r.capture);
    decisions.push_back(r.decisions);
    input.push_back(r.input);
    std::map<std::string, int> seen;
    for (const PassTime& p : r.passes) {
      const std::string name = p.kind + " pass " + std::to_string(++seen[p.kind]) + (p.reused ? " (reused)" : "");
      if (!by_pass.contains(name)) pass_order.push_back(name);
      by_pass[name].push_back(p.seconds);
    }
  }
  std::printf("reaction, first capture with the message to Enter: median over %zu reactions (%zu screens tried)",
              reactions.size(), screens.size());
  std::printf(quiet_seconds > 0.0 ? ", after %.0f s of quiet\n" : "\n", quiet_seconds);
  print_median("total", total);
  print_median("capture", capture);
  for (const std::string& name : pass_order) print_median(name.c_str(), by_pass[name]);
  print_median("decisions", decisions);
  print_median("input", input);
  std::printf("cycle pause before the first capture: %.1f s (a message waits %.1f s on average, at most %.1f s)\n",
              pause, pause / 2.0, pause);
  return 0;
}
