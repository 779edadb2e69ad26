// How much of what the daemon reads comes out right on the rendered screenshots: contact
// names and times of the session list, the title, the bubbles and the small grey lines of
// the history (times, group sender labels, notices), each compared with the scene its
// generator described (after the readers' own tolerance for blanks, punctuation width and
// look-alike letters). The five pinned screens and the reading corpus are both scored.
// Prints the misses, then one line per kind and per window width, and the total.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// Tallies by kind, and by window width and kind.
struct Tallies {
  std::map<std::string, Tally> by_kind;
  std::map<std::string, std::map<std::string, Tally>> by_width;
};

const char* width_class(int width) {
  if (width <= 1100) return "width <= 1100";
  if (width <= 1400) return "width 1101-1400";
  return "width > 1400";
}

struct ScreenScore {
  Tallies& tallies;
  const char* width;

  // Counts one item; a miss is listed with what was read instead.
  void count(const char* kind, const std::string& expected, const std::string& read_text, bool ok) {
    for (Tally* t : {&tallies.by_kind[kind], &tallies.by_width[width][kind]}) {
      t->read += ok ? 1 : 0;
      ++t->total;
    }
    if (!ok) std::printf("  missed %s \"%s\": read \"%s\"\n", kind, expected.c_str(), read_text.c_str());
  }

  void count_exact(const char* kind, const std::string& expected, const std::string& read_text) {
    count(kind, expected, read_text, normalized(read_text) == normalized(expected));
  }
};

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

// The pinned screens: sessions with names and times, the title, bubbles.
void score_pinned(ScreenScore score, const json& scene, const std::vector<OcrLine>& frame_lines,
                  const std::vector<OcrLine>& chat_lines, const WindowLayout& layout) {
  for (const json& session : scene["sessions"]) {
    const std::string shown = session["shown_name"], name_text = text_in(frame_lines, session["name_box"], kListMargin);
    score.count("names", shown, name_text, name_read(name_text, shown));
    score.count_exact("times", session["time"], text_in(frame_lines, session["time_box"], kListMargin));
  }
  score.count_exact("titles", scene["title"], header_text(frame_lines, layout));
  for (const json& message : scene["messages"]) {
    if (message["kind"] != "bubble") continue;
    score.count_exact("messages", message["text"], text_in(chat_lines, message["box"], kBubbleMargin));
  }
}

// The corpus: session rows, the title and every text item of the history (cards excepted:
// their lines are several texts of different sizes, which the readers do not read).
void score_corpus(ScreenScore score, const json& scene, const std::vector<OcrLine>& frame_lines,
                  const std::vector<OcrLine>& chat_lines) {
  static const std::map<std::string, const char*> kinds = {
      {"bubble", "messages"}, {"time", "times"}, {"label", "labels"},
      {"quote", "notices"},   {"system", "notices"}, {"overlay", "notices"}};
  for (const json& row : scene["session_rows"]) {
    const std::string shown = row["shown_name"], name_text = text_in(frame_lines, row["name_box"], kListMargin);
    score.count("names", shown, name_text, name_read(name_text, shown));
  }
  score.count_exact("titles", scene["title"], text_in(frame_lines, scene["title_box"], kListMargin));
  for (const json& item : scene["history"]) {
    const auto kind = kinds.find(item["kind"]);
    if (kind == kinds.end()) continue;
    score.count_exact(kind->second, item["text"], text_in(chat_lines, item["box"], kBubbleMargin));
  }
}

void score_screen(OcrEngine& engine, const std::filesystem::path& png, const json& scene, bool corpus,
                  Tallies& tallies) {
  const Image frame = load_png(png);
  const WindowLayout layout = measure_wechat_layout(frame);
  const std::vector<OcrLine> frame_lines = ocr_frame(engine, frame, layout.scale);
  const std::vector<OcrLine> chat_lines =
      ocr_crop(engine, frame, chat_crop_box(frame.width, frame.height, layout), layout.scale);
  const ScreenScore score{tallies, width_class(frame.width)};
  if (corpus) {
    score_corpus(score, scene, frame_lines, chat_lines);
  } else {
    score_pinned(score, scene, frame_lines, chat_lines, layout);
  }
}

Tally print_kinds(const std::map<std::string, Tally>& kinds) {
  Tally all;
  for (const auto& [kind, t] : kinds) {
    std::printf("%-9s %3d / %3d  %5.1f %%\n", kind.c_str(), t.read, t.total, t.total ? 100.0 * t.read / t.total : 0.0);
    all.read += t.read;
    all.total += t.total;
  }
  return all;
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
    score_screen(*init.engine, fixtures_dir() / (std::string(screen) + ".png"), load_fixture_scene(screen), false,
                 tallies);
  }
  std::vector<std::filesystem::path> corpus;
  for (const auto& entry : std::filesystem::directory_iterator(fixtures_dir() / "corpus")) {
    if (entry.path().extension() == ".png") corpus.push_back(entry.path());
  }
  std::sort(corpus.begin(), corpus.end());
  for (const std::filesystem::path& png : corpus) {
    std::printf("corpus/%s\n", png.stem().c_str());
    std::ifstream in(std::filesystem::path(png).replace_extension(".json"));
    score_screen(*init.engine, png, nlohmann::json::parse(in), true, tallies);
  }
  for (const auto& [width, kinds] : tallies.by_width) {
    std::printf("-- %s\n", width.c_str());
    print_kinds(kinds);
  }
  std::printf("-- all widths\n");
  const Tally all = print_kinds(tallies.by_kind);
  std::printf("%-9s %3d / %3d  %5.1f %%\n", "all", all.read, all.total, all.total ? 100.0 * all.read / all.total : 0.0);
  return 0;
}
