#include "daemon/ocr/layout_probes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace quelora {

namespace {

using Colour = std::array<int, 3>;

Colour colour_at(const Image& frame, int x, int y) {
  const std::uint8_t* p = frame.pixel(x, y);
  return {p[0], p[1], p[2]};
}

int step(const Colour& a, const Colour& b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// Colour step, on the strongest channel, that makes an edge between two columns (a border line
// or the list's and the pane's backgrounds: 17 or more on the client's themes).
constexpr int kMinEdgeStep = 6;
// Share of the rows that must show the step: a selected row or a scroll bar breaks a few of
// them, text never reaches the edge.
constexpr double kMinEdgeShare = 0.6;
// A rule: its colour within this tolerance over this share of its row, and this far from the
// rows beside it.
constexpr int kRuleTolerance = 2;
constexpr double kRuleShare = 0.85;
constexpr int kRuleStep = 4;
constexpr int kRuleSamples = 7;
// Ink on a list row or in the header, against the background.
constexpr int kListInkStep = 12;
constexpr int kHeaderInkStep = 40;
// A selected row's band is one flat colour; its height is the pitch.
constexpr int kBandFlatness = 6;
constexpr int kMinPitch = 40;
constexpr int kMaxPitch = 190;
constexpr int kMinAvatarRun = 24;
constexpr int kMaxAvatarRun = 150;
constexpr int kPitchAgreement = 4;
constexpr int kMinAvatarSpacings = 3;

// Whether the rows [top, bottom), every other one, change colour from column x - 1 to x.
bool steps_at(const Image& frame, int x, int top, int bottom) {
  int rows = 0, stepped = 0;
  for (int y = top; y < bottom; y += 2, ++rows)
    stepped += step(colour_at(frame, x - 1, y), colour_at(frame, x, y)) >= kMinEdgeStep;
  return rows > 0 && stepped >= kMinEdgeShare * rows;
}

// The colour most of a row's sample points share, and how many do.
std::pair<Colour, int> row_vote(const Image& frame, int y, int left, int right) {
  std::array<Colour, kRuleSamples> samples;
  for (int k = 0; k < kRuleSamples; ++k)
    samples[k] = colour_at(frame, left + (right - left) * (k + 1) / (kRuleSamples + 1), y);
  std::pair<Colour, int> best{samples[0], 0};
  for (const Colour& c : samples) {
    const int votes = static_cast<int>(
        std::count_if(samples.begin(), samples.end(), [&](const Colour& o) { return step(c, o) <= kRuleTolerance; }));
    if (votes > best.second) best = {c, votes};
  }
  return best;
}

Colour commonest_in_column(const Image& frame, int x) {
  std::map<Colour, int> counts;
  for (int y = 0; y < frame.height; ++y) ++counts[colour_at(frame, x, y)];
  return std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

struct Run {
  int start = 0;
  int length = 0;
  bool flat = false;  // one colour all along, its blended end rows aside
};

// Runs of rows in column x that stand out from the list's background.
std::vector<Run> ink_runs(const Image& frame, int x, const Colour& background) {
  std::vector<Run> runs;
  int start = -1;
  for (int y = 0; y <= frame.height; ++y) {
    const bool ink = y < frame.height && step(colour_at(frame, x, y), background) > kListInkStep;
    if (ink && start < 0) start = y;
    if (ink || start < 0) continue;
    Run run{start, y - start, true};
    const Colour middle = colour_at(frame, x, start + run.length / 2);
    for (int r = start + 1; r + 1 < y && run.flat; ++r) run.flat = step(colour_at(frame, x, r), middle) <= kBandFlatness;
    runs.push_back(run);
    start = -1;
  }
  return runs;
}

bool is_pitch(int length) { return kMinPitch <= length && length <= kMaxPitch; }

}  // namespace

int icon_bar_edge(const Image& frame) {
  const int top = frame.height / 8, bottom = frame.height * 7 / 8;
  // The bar is about 54 px wide at 100 %: beyond this it is no icon bar.
  const int last = std::min({frame.width / 4, frame.width - 2, 160});
  for (int x = 24; x <= last; ++x) {
    if (!steps_at(frame, x, top, bottom)) continue;
    int edge = x;
    while (edge - x < 4 && edge + 1 < frame.width && steps_at(frame, edge + 1, top, bottom)) ++edge;
    return edge;
  }
  return -1;
}

int pane_start(const Image& frame, int from, int to, int top, int bottom) {
  top = std::max(top, 0);
  bottom = std::min(bottom, frame.height);
  for (int x = std::max(from, 1); x <= to && x + 1 < frame.width; ++x) {
    if (steps_at(frame, x, top, bottom)) return steps_at(frame, x + 1, top, bottom) ? x + 1 : x;
  }
  return -1;
}

int list_row_pitch(const Image& frame, int list_left) {
  if (list_left + 80 >= frame.width || frame.height < kMinPitch) return 0;
  const Colour background = commonest_in_column(frame, list_left + 3);
  // Flat bands at the list's left margin, where avatars do not reach: the selected row, the
  // hovered row, or a block of pinned rows (several pitches tall).
  // A run from the frame's top is the strip above the rows (the search box's), no row.
  std::vector<Run> bands;
  for (const Run& run : ink_runs(frame, list_left + 3, background))
    if (run.flat && run.start > 0 && is_pitch(run.length)) bands.push_back(run);
  const auto is_band = [&](const Run& run) {
    return std::any_of(bands.begin(), bands.end(), [&](const Run& band) { return std::abs(band.start - run.start) <= 1; });
  };
  // Avatars: runs of one height that start one pitch apart in the columns they cover (the
  // search box above them is of another height). A plain avatar is as flat as a band but
  // does not reach the list's margin.
  std::vector<int> spacings;
  for (int x = list_left + 8; x <= list_left + 70; x += 3) {
    Run previous{-1, 0, false};
    for (const Run& run : ink_runs(frame, x, background)) {
      if (is_band(run)) continue;
      if (run.length < kMinAvatarRun || run.length > kMaxAvatarRun) continue;
      if (previous.start >= 0 && is_pitch(run.start - previous.start) &&
          std::abs(run.length - previous.length) <= kPitchAgreement)
        spacings.push_back(run.start - previous.start);
      previous = run;
    }
  }
  int avatar_pitch = 0;
  if (static_cast<int>(spacings.size()) >= kMinAvatarSpacings) {
    std::nth_element(spacings.begin(), spacings.begin() + spacings.size() / 2, spacings.end());
    avatar_pitch = spacings[spacings.size() / 2];
  }
  // A band that reaches the frame's bottom is a row cut off by the window's edge.
  std::vector<int> whole_bands;
  for (const Run& run : bands)
    if (run.start + run.length < frame.height) whole_bands.push_back(run.length);
  if (whole_bands.empty()) return avatar_pitch;
  // The selected row is one pitch tall, a block of pinned rows several; pictures and
  // pixelated names can throw the avatars' spacing off, a flat band they cannot.
  const int band = *std::min_element(whole_bands.begin(), whole_bands.end());
  for (int rows = 2; avatar_pitch > 0 && rows <= 4; ++rows)
    if (std::abs(band - rows * avatar_pitch) <= rows * kPitchAgreement) return avatar_pitch;
  return band;
}

bool is_rule_row(const Image& frame, int y, int left, int right, int neighbour) {
  left = std::max(left, 0);
  right = std::min(right, frame.width);
  if (right - left < 40 || y - neighbour < 0 || y + neighbour >= frame.height) return false;
  const auto [line, votes] = row_vote(frame, y, left, right);
  if (votes * 10 < kRuleSamples * 7) return false;
  if (step(line, row_vote(frame, y - neighbour, left, right).first) < kRuleStep ||
      step(line, row_vote(frame, y + neighbour, left, right).first) < kRuleStep)
    return false;
  int same = 0;
  for (int x = left; x < right; ++x) same += step(colour_at(frame, x, y), line) <= kRuleTolerance;
  return same >= kRuleShare * (right - left);
}

int ink_group_left(const Image& frame, const Rect& band, int gap) {
  const int left = std::max(band.left, 0), right = std::min(band.right, frame.width);
  const int top = std::max(band.top, 0), bottom = std::min(band.bottom, frame.height);
  if (right <= left || bottom <= top) return -1;
  const Colour background = row_vote(frame, bottom - 1, left, right).first;
  int group_left = -1;
  for (int x = right - 1; x >= left; --x) {
    if (group_left >= 0 && group_left - x > gap) break;
    for (int y = top; y < bottom; ++y) {
      if (step(colour_at(frame, x, y), background) >= kHeaderInkStep) {
        group_left = x;
        break;
      }
    }
  }
  return group_left;
}

}  // namespace quelora
