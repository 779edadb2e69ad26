// What the daemon concludes on the reading corpus (tests/fixtures/corpus) and on the real
// captures in ../shared/realshots (when present), against their ground truth: pending text,
// phantom outgoing bubbles, session names, unread badges, titles, the arbitrated target, the
// newest message and whether the input box holds a draft. Prints one line per screen with its
// misses, then one line per kind; then the same for every screen resized to the other common
// display scales (x0.8 turns the real captures' 125 % into 100 %, x1.2 into 150 %, x1.6 into
// 200 %). Then the corpus as the client draws it in every measured skin at every display scale
// (tests/fixtures/skins/skins.json), in a maximised 1920 x 1040 window, a 3840 x 2088 window at
// 200 % and the smallest main window: the fixture renderer draws those into the build tree
// when they are missing or were drawn by another script or table (--no-variants leaves them
// out), and the figures come per skin and scale, then per skin and window.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "daemon/cycle/target_arbitration.h"
#include "daemon/delivery/input_box_check.h"
#include "daemon/ocr/ocr_init.h"
#include "daemon/ocr/ocr_passes.h"
#include "daemon/ocr/window_layout.h"
#include "daemon/reading/chat_pane.h"
#include "daemon/reading/session_survey.h"
#include "tests/support/screens/fixture_screens.h"

namespace quelora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Screen {
  std::string name;
  fs::path png;
  json truth;
};

std::vector<Screen> corpus_screens(const fs::path& dir) {
  std::vector<Screen> screens;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    fs::path png = entry.path();
    screens.push_back({entry.path().stem().string(), png.replace_extension(".png"), json::parse(in)});
  }
  std::sort(screens.begin(), screens.end(), [](const Screen& a, const Screen& b) { return a.name < b.name; });
  return screens;
}

std::vector<Screen> real_screens() {
  std::vector<Screen> screens;
  if (!fs::exists(realshots_dir())) return screens;
  for (const auto& entry : fs::directory_iterator(realshots_dir())) {
    if (entry.path().extension() != ".png") continue;
    const std::string stem = entry.path().stem().string();
    json truth = load_realshot_truth(stem);
    if (!truth.is_null()) screens.push_back({"real/" + stem, entry.path(), std::move(truth)});
  }
  std::sort(screens.begin(), screens.end(), [](const Screen& a, const Screen& b) { return a.name < b.name; });
  return screens;
}

// OCR drops and invents punctuation and blanks; the daemon's pending text is compared without them.
std::u32string loose(const std::string& text) {
  std::u32string out;
  for (char32_t c : normalized(text))
    if (std::u32string_view(U"?,!:;()。、.·…“”\"'-").find(c) == std::u32string_view::npos) out.push_back(c);
  return out;
}

// One wrong character in ten is OCR's, not the reader's.
bool same_text(const std::string& read, const std::string& truth) {
  const std::u32string a = loose(read), b = loose(truth);
  return edit_distance(a, b) <= b.size() / 10;
}

struct Tally {
  int right = 0;
  int total = 0;
};

class Score {
 public:
  void count(const char* kind, bool ok, const std::string& miss) {
    Tally& t = tallies_[kind];
    ++t.total;
    if (ok) {
      ++t.right;
    } else {
      misses_ += std::string("\n    ") + kind + ": " + miss;
    }
  }
  void add_phantoms(int n, const std::string& what) {
    phantoms_ += n;
    if (n > 0) misses_ += "\n    phantom outgoing: " + std::to_string(n) + what;
  }
  std::string take_misses() { return std::exchange(misses_, {}); }
  void print(const char* label) const {
    for (const auto& [kind, t] : tallies_)
      std::printf("%s %-8s %3d / %3d right\n", label, kind.c_str(), t.right, t.total);
    std::printf("%s phantom outgoing bubbles: %d\n", label, phantoms_);
  }
  // One line: every kind's figure, then the phantoms.
  void print_line(const std::string& label) const {
    std::printf("%-36s", label.c_str());
    for (const auto& [kind, t] : tallies_) std::printf(" %s %d/%d", kind.c_str(), t.right, t.total);
    std::printf(" phantoms %d\n", phantoms_);
  }

 private:
  std::map<std::string, Tally> tallies_;
  int phantoms_ = 0;
  std::string misses_;
};

std::string text_or_null(const json& j) { return j.is_string() ? j.get<std::string>() : std::string("(null)"); }

std::vector<std::string> whitelist_of(const json& truth) {
  if (truth.contains("whitelist")) return truth["whitelist"].get<std::vector<std::string>>();
  std::vector<std::string> names;
  for (const json& row : truth["session_rows"])
    if (row["name"].is_string()) names.push_back(row["name"]);
  if (truth["title"].is_string()) names.push_back(truth["title"]);
  return names;
}

std::vector<std::string> expected_badges(const json& truth) {
  if (truth.contains("badges")) return truth["badges"].get<std::vector<std::string>>();
  std::vector<std::string> names;
  for (const json& row : truth["session_rows"])
    if (row["badge"].get<bool>() && row["name"].is_string()) names.push_back(row["name"]);
  return names;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : " | ") + t;
  return out;
}

// What the daemon concludes from one screen.
struct Conclusions {
  std::vector<ChatBubble> bubbles;
  PendingMessages pending;
  SessionSurvey survey;
  std::string title;
  std::optional<std::string> target;
  bool input_has_text = false;
};

Conclusions conclude(OcrEngine& engine, const Image& frame, const std::vector<std::string>& whitelist) {
  const WindowLayout layout = measure_wechat_layout(frame);
  const std::vector<OcrLine> lines = ocr_frame(engine, frame, layout.scale);
  const Rect history_box = chat_crop_box(frame.width, frame.height, layout);
  const std::vector<OcrLine> history =
      history_box.empty() ? lines : ocr_crop(engine, frame, history_box, layout.scale);
  Conclusions c;
  c.bubbles = parse_chat_bubbles_chromatic(history, frame, layout);
  c.pending = extract_pending_incoming_messages(c.bubbles);
  c.survey = survey_session_list(frame, lines, layout, true, whitelist, {});
  c.title = extract_active_chat_title(lines, layout);
  c.target = arbitrate_target(c.title, c.survey.active_green_text, whitelist);
  c.input_has_text = input_box_has_text(frame, layout);
  return c;
}

// Every conclusion in one text, to tell two readings of a screen apart.
std::string summary(const Conclusions& c) {
  std::string out = "pending " + c.pending.text + "\ntitle " + c.title + "\ntarget " + c.target.value_or("(null)");
  for (const ChatBubble& b : c.bubbles) out += std::string("\nbubble ") + (b.is_incoming ? "in " : "out ") + b.text;
  for (const SessionItem& item : c.survey.items) out += "\nrow " + item.text;
  for (const RedBadgeCandidate& badge : c.survey.red_badge_candidates) out += "\nbadge " + badge.name;
  return out + "\nactive " + c.survey.active_green_text.value_or("(none)");
}

void score_screen(const Screen& screen, const Conclusions& read, Score& score) {
  const json& truth = screen.truth;
  const std::vector<ChatBubble>& bubbles = read.bubbles;
  const PendingMessages& pending = read.pending;
  const SessionSurvey& survey = read.survey;
  const std::string& title = read.title;

  if (truth["pending"].is_string()) {
    const std::string want = truth["pending"];
    score.count("pending", same_text(pending.text, want), "\"" + pending.text + "\", want \"" + want + "\"");
  }
  int outgoing_read = 0, outgoing_true = 0;
  std::string outgoing_texts;
  for (const ChatBubble& b : bubbles)
    if (!b.is_incoming) ++outgoing_read, outgoing_texts += " \"" + b.text + "\"";
  for (const json& b : truth["bubbles"]) outgoing_true += b["side"] == "out" ? 1 : 0;
  score.add_phantoms(std::max(0, outgoing_read - outgoing_true), " (outgoing read:" + outgoing_texts + ")");
  // The lowest message, where a sent reply must show: its side, and its text when it is a bubble.
  if (truth.contains("newest") && truth["newest"].is_object() && truth["newest"]["kind"] == "bubble") {
    const json& want = truth["newest"];
    const bool ok = !bubbles.empty() && (bubbles.back().is_incoming == (want["side"] == "in")) &&
                    same_text(bubbles.back().text, want["text"]);
    score.count("newest", ok,
                (bubbles.empty() ? std::string("(none)")
                                 : std::string(bubbles.back().is_incoming ? "in \"" : "out \"") + bubbles.back().text +
                                       "\"") +
                    ", want " + want["side"].get<std::string>() + " \"" + want["text"].get<std::string>() + "\"");
  }

  // The daemon reads only the main window; a chat-pane crop or a separate chat window has no list.
  if (truth["kind"] != "main") return;
  for (const json& row : truth["session_rows"]) {
    if (!row["name"].is_string()) continue;
    std::string shown = row.value("shown_name", row["name"].get<std::string>());
    shown = shown.substr(0, shown.find("…"));
    bool found = false;
    for (const SessionItem& item : survey.items) found = found || loose(item.text).starts_with(loose(shown));
    score.count("names", found, shown + " not in the list band");
  }
  std::vector<std::string> badges;
  for (const RedBadgeCandidate& c : survey.red_badge_candidates) badges.push_back(c.name);
  const std::vector<std::string> want_badges = expected_badges(truth);
  score.count("badges", badges == want_badges, "[" + joined(badges) + "], want [" + joined(want_badges) + "]");
  if (truth["title"].is_string()) {
    // A title too long for its header shows its head and "…": that head must lead the reading.
    std::string shown = truth.value("title_shown", truth["title"].get<std::string>());
    const std::size_t cut = shown.find("…");
    const bool ok = cut == std::string::npos ? loose(title) == loose(shown)
                                             : loose(title).starts_with(loose(shown.substr(0, cut)));
    score.count("titles", ok, "\"" + title + "\", want \"" + shown + "\"");
  }
  if (truth.contains("input_empty")) {
    const bool empty = truth["input_empty"];
    score.count("input", read.input_has_text != empty,
                std::string(read.input_has_text ? "text" : "empty") + " in the input box, want " +
                    (empty ? "empty" : "a draft"));
  }
  if (truth.contains("target")) {
    const std::optional<std::string>& target = read.target;
    const std::string want = text_or_null(truth["target"]);
    score.count("targets", target.value_or("(null)") == want, target.value_or("(null)") + ", want " + want);
  }
}

const fs::path kVariantsDir = QUELORA_VARIANTS_DIR;

// The fixture renderer draws the corpus in every skin, scale and window into the build tree;
// it draws nothing when the drawings there came from the same script and table.
bool draw_variants() {
  const std::string python = QUELORA_PYTHON;
  if (python.empty()) return false;
  const fs::path script = fixtures_dir() / "render_fixtures.py";
  const std::string command = "\"" + python + "\" \"" + script.string() + "\" --variants \"" + kVariantsDir.string() + "\"";
  std::fflush(stdout);
  return std::system(command.c_str()) == 0;
}

std::string scale_label(double scale) {
  char text[16];
  std::snprintf(text, sizeof text, "%3d %%", static_cast<int>(scale * 100 + 0.5));
  return text;
}

// Every corpus screen in its skin and scale: the committed ones where they are drawn, the
// variants elsewhere; then per skin in the three windows.
void score_variants(OcrEngine& engine, const std::vector<Screen>& committed) {
  if (!fs::exists(kVariantsDir)) return;
  std::vector<Screen> screens;
  for (const Screen& s : committed)
    if (s.truth.contains("skin")) screens.push_back(s);
  for (Screen& s : corpus_screens(kVariantsDir)) screens.push_back(std::move(s));
  std::map<std::pair<std::string, double>, Score> by_scale;
  std::map<std::pair<std::string, std::string>, Score> by_window;
  for (const Screen& screen : screens) {
    const json& t = screen.truth;
    const std::string skin = t["skin"], window = t.value("variant", "scale");
    const bool scale_cell = window == "scale" || window == "committed";
    Score& score = scale_cell ? by_scale[{skin, t["scale"].get<double>()}] : by_window[{skin, window}];
    const Image frame = load_screen(screen.png, t);
    score_screen(screen, conclude(engine, frame, whitelist_of(t)), score);
    const std::string misses = score.take_misses();
    std::printf("variant %-40s %s%s\n", screen.name.c_str(), misses.empty() ? "ok" : "", misses.c_str());
  }
  std::printf("per skin and display scale:\n");
  for (const auto& [cell, score] : by_scale) score.print_line(cell.first + " " + scale_label(cell.second));
  std::printf("per skin and window:\n");
  for (const auto& [cell, score] : by_window) score.print_line(cell.first + " " + cell.second);
}

}  // namespace
}  // namespace quelora

int main(int argc, char** argv) {
  using namespace quelora;
  const bool with_variants = !(argc > 1 && std::strcmp(argv[1], "--no-variants") == 0);
  if (with_variants && !draw_variants()) std::printf("the skin x scale corpus could not be drawn: left out\n");
  OcrInitResult init = create_ocr_engine(QUELORA_MODELS_DIR, QUELORA_ORT_LIBRARY);
  // The daemon's engine, which takes the texts and directions of crops it has seen from
  // memory: its conclusions must be those of a fresh reading.
  OcrInitResult remembering = create_ocr_engine(QUELORA_MODELS_DIR, QUELORA_ORT_LIBRARY, kDaemonRememberedLines);
  if (!init.engine || !remembering.engine) {
    std::fprintf(stderr, "%s\n", (init.engine ? remembering : init).error.c_str());
    return 1;
  }
  Score score;
  std::vector<Screen> screens = corpus_screens(fixtures_dir() / "corpus");
  for (Screen& s : real_screens()) screens.push_back(std::move(s));
  int identical = 0;
  for (const Screen& screen : screens) {
    const Image frame = load_screen(screen.png, screen.truth);
    const Conclusions fresh = conclude(*init.engine, frame, whitelist_of(screen.truth));
    score_screen(screen, fresh, score);
    std::string misses = score.take_misses();
    const std::string from_memory = summary(conclude(*remembering.engine, frame, whitelist_of(screen.truth)));
    if (from_memory == summary(fresh)) {
      ++identical;
    } else {
      misses += "\n    remembering engine concludes otherwise:\n" + from_memory;
    }
    std::printf("%-40s %s%s\n", screen.name.c_str(), misses.empty() ? "ok" : "", misses.c_str());
  }
  score.print("x1.00");
  std::printf("remembering engine: conclusions identical on %d / %zu screens\n", identical, screens.size());
  for (const double factor : {0.8, 1.2, 1.35, 1.6}) {
    char label[16];
    std::snprintf(label, sizeof label, "x%.2f", factor);
    Score scaled;
    for (const Screen& screen : screens) {
      const Image frame = resized_screen(load_screen(screen.png, screen.truth), factor);
      score_screen(screen, conclude(*init.engine, frame, whitelist_of(screen.truth)), scaled);
      const std::string misses = scaled.take_misses();
      std::printf("%s %-40s %s%s\n", label, screen.name.c_str(), misses.empty() ? "ok" : "", misses.c_str());
    }
    scaled.print(label);
  }
  if (with_variants) score_variants(*init.engine, screens);
  return 0;
}
