// How much of what the daemon reads comes out right on the rendered screenshots: contact
// names and times of the session list, the title and the bubbles, each compared with the
// scene its generator described (after the readers' own tolerance for blanks, punctuation
// width and look-alike letters). Prints one line per kind and the total.
#include <cstdio>
#include <map>
#include <string>

#include "daemon/ocr/ocr_init.h"
#include "daemon/ocr/ocr_passes.h"
#include "daemon/ocr/window_layout.h"
#include "tests/support/screens/fixture_screens.h"

namespace quelora {
namespace {

using nlohmann::json;

const char* const kScreens[] = {"v3_light_green_1100x750", "red_badges_1200x800", "bubbles_1400x900", "small_800x600",
                                "cut_names_1200x750"};
// Session-list boxes are tight around the text; detected boxes grow a little beyond them.
constexpr double kListMargin = 6.0;
constexpr double kBubbleMargin = 4.0;

struct Tally {
  int read = 0;
  int total = 0;
};

using Tallies = std::map<std::string, Tally>;

// Counts one item; a miss is listed with what was read instead.
void count(Tallies& tallies, const char* kind, const std::string& expected, const std::string& read_text, bool ok) {
  Tally& t = tallies[kind];
  t.read += ok ? 1 : 0;
  ++t.total;
  if (!ok) std::printf("  missed %s \"%s\": read \"%s\"\n", kind, expected.c_str(), read_text.c_str());
}

// A name cut with "…" reads with a garbage tail: its visible part must lead.
bool name_read(const std::string& read_text, const std::string& shown) {
  const std::size_t cut = shown.find("…");
  if (cut == std::string::npos) return normalized(read_text) == normalized(shown);
  return normalized(read_text).rfind(normalized(shown.substr(0, cut)), 0) == 0;
}

std::string header_text(const std::vector<OcrLine>& lines, const WindowLayout& layout) {
  std::string title;
  for (const OcrLine& line : lines) {
    const bool in_header = line.center_y() < layout.header_h && line.center_x() > layout.chat_start_x &&
                           line.center_x() < layout.total_w_px - 110;  // left of the window buttons
    if (in_header) title += line.text;
  }
  return title;
}

void score_screen(OcrEngine& engine, const std::string& name, Tallies& tallies) {
  const Image frame = load_png(fixtures_dir() / (name + ".png"));
  const json scene = load_fixture_scene(name);
  const WindowLayout layout = compute_wechat_layout(frame.width, frame.height);
  const std::vector<OcrLine> frame_lines = ocr_frame(engine, frame);
  const std::vector<OcrLine> chat_lines = ocr_crop(engine, frame, chat_crop_box(frame.width, frame.height, layout));
  for (const json& session : scene["sessions"]) {
    const std::string shown = session["shown_name"], name_text = text_in(frame_lines, session["name_box"], kListMargin);
    count(tallies, "names", shown, name_text, name_read(name_text, shown));
    const std::string time = session["time"], time_text = text_in(frame_lines, session["time_box"], kListMargin);
    count(tallies, "times", time, time_text, normalized(time_text) == normalized(time));
  }
  const std::string title = scene["title"], title_text = header_text(frame_lines, layout);
  count(tallies, "titles", title, title_text, normalized(title_text) == normalized(title));
  for (const json& message : scene["messages"]) {
    if (message["kind"] != "bubble") continue;
    const std::string text = message["text"], read_text = text_in(chat_lines, message["box"], kBubbleMargin);
    count(tallies, "messages", text, read_text, normalized(read_text) == normalized(text));
  }
}

void print(const char* kind, const Tally& t) {
  std::printf("%-9s %3d / %3d  %5.1f %%\n", kind, t.read, t.total, t.total ? 100.0 * t.read / t.total : 0.0);
}

}  // namespace
}  // namespace quelora

int main() {
  using namespace quelora;
  OcrInitResult init = create_ocr_engine(QUELORA_MODELS_DIR, QUELORA_ORT_LIBRARY);
  if (!init.engine) {
    std::fprintf(stderr, "%s\n", init.error.c_str());
    return 1;
  }
  Tallies tallies;
  for (const char* screen : kScreens) {
    std::printf("%s\n", screen);
    score_screen(*init.engine, screen, tallies);
  }
  Tally all;
  for (const auto& [kind, tally] : tallies) {
    print(kind.c_str(), tally);
    all.read += tally.read;
    all.total += tally.total;
  }
  print("all", all);
  return 0;
}
