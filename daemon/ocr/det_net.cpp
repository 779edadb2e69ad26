#include "daemon/ocr/det_net.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "daemon/ocr/ort_session.h"

namespace quelora {

namespace {

// Reference DB settings; the client's small UI text reads best with them.
constexpr float kMean[3] = {0.485f, 0.456f, 0.406f};
constexpr float kStd[3] = {0.229f, 0.224f, 0.225f};
constexpr float kBinaryThreshold = 0.3f;
constexpr float kBoxThreshold = 0.6f;
constexpr float kUnclipRatio = 1.5f;
constexpr float kMinSide = 3.0f;
// Screen text lies level: a blob tilted by less than this is a ragged map, not slanted text.
constexpr float kLevelTiltDegrees = 10.0f;
// Around a stroke taken in at a line's end, in box heights.
constexpr float kStrokeMargin = 0.2f;
constexpr std::size_t kMaxBoxes = 1000;
// Larger inputs are scaled down; window frames stay at native size, where small text reads best.
constexpr int kMaxInputSide = 1600;

int round_up_32(int v) { return (v + 31) / 32 * 32; }

// Normalised CHW tensor, padded with zeros (the mean colour) to a multiple of 32.
std::vector<float> detector_input(const cv::Mat& image, int padded_w, int padded_h) {
  std::vector<float> input(static_cast<std::size_t>(3) * padded_w * padded_h, 0.0f);
  const std::size_t plane = static_cast<std::size_t>(padded_w) * padded_h;
  float scale[3], bias[3];
  for (int c = 0; c < 3; ++c) {
    scale[c] = 1.0f / (255.0f * kStd[c]);
    bias[c] = -kMean[c] / kStd[c];
  }
  for (int y = 0; y < image.rows; ++y) {
    const std::uint8_t* row = image.ptr<std::uint8_t>(y);
    float* out = input.data() + static_cast<std::size_t>(y) * padded_w;
    for (int x = 0; x < image.cols; ++x) {
      for (int c = 0; c < 3; ++c) out[c * plane + x] = row[x * 3 + c] * scale[c] + bias[c];
    }
  }
  return input;
}

// Corners of a rotated rectangle as top-left, top-right, bottom-right, bottom-left.
std::array<cv::Point2f, 4> ordered_corners(const cv::RotatedRect& rect) {
  cv::Point2f p[4];
  rect.points(p);
  std::sort(p, p + 4, [](const cv::Point2f& a, const cv::Point2f& b) { return a.x < b.x; });
  const auto [tl, bl] = p[0].y <= p[1].y ? std::pair{p[0], p[1]} : std::pair{p[1], p[0]};
  const auto [tr, br] = p[2].y <= p[3].y ? std::pair{p[2], p[3]} : std::pair{p[3], p[2]};
  return {tl, tr, br, bl};
}

// Mean probability inside the box: the box threshold filters weak detections.
float box_score(const cv::Mat& probability, const std::array<cv::Point2f, 4>& corners) {
  cv::Rect bounds = cv::boundingRect(std::vector<cv::Point2f>(corners.begin(), corners.end()));
  bounds &= cv::Rect(0, 0, probability.cols, probability.rows);
  if (bounds.empty()) return 0.0f;
  cv::Mat mask = cv::Mat::zeros(bounds.size(), CV_8U);
  std::vector<cv::Point> polygon;
  for (const cv::Point2f& p : corners) polygon.emplace_back(cvRound(p.x) - bounds.x, cvRound(p.y) - bounds.y);
  cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(1));
  return static_cast<float>(cv::mean(probability(bounds), mask)[0]);
}

// The rectangle around a blob of the map. A descender or a faint stroke at one end of a line
// tilts the tightest rectangle by a few degrees, and its crop cuts the line's ends on a slant;
// such a blob gets the level rectangle around it.
cv::RotatedRect text_rect(const std::vector<cv::Point>& contour) {
  const cv::RotatedRect tightest = cv::minAreaRect(contour);
  const std::array<cv::Point2f, 4> corners = ordered_corners(tightest);
  const float tilt = std::atan2(corners[1].y - corners[0].y, corners[1].x - corners[0].x) * 180.0f / static_cast<float>(CV_PI);
  if (std::abs(tilt) >= kLevelTiltDegrees) return tightest;
  const cv::Rect bounds = cv::boundingRect(contour);
  // Pixel centres, as the tightest rectangle measures them.
  const cv::Size2f size(static_cast<float>(bounds.width - 1), static_cast<float>(bounds.height - 1));
  return cv::RotatedRect(cv::Point2f(bounds.x + size.width / 2, bounds.y + size.height / 2), size, 0.0f);
}

// Grows the rectangle by area * ratio / perimeter on every side: the DB map shrinks text
// regions in training, and this undoes it.
cv::RotatedRect unclip(const cv::RotatedRect& rect) {
  const float w = rect.size.width, h = rect.size.height;
  const float distance = w * h * kUnclipRatio / (2.0f * (w + h));
  return cv::RotatedRect(rect.center, cv::Size2f(w + 2 * distance, h + 2 * distance), rect.angle);
}

bool is_level(const std::array<cv::Point2f, 4>& corners) {
  const auto same = [](float a, float b) { return std::abs(a - b) < 0.01f; };
  return same(corners[0].y, corners[1].y) && same(corners[3].y, corners[2].y) && same(corners[0].x, corners[3].x) &&
         same(corners[1].x, corners[2].x);
}

// Screen text lies level. A level box found at full size is moved onto whole pixels, so its
// crop is the pixels themselves: a line moved by whole pixels (a scroll, the same line in
// another crop of the frame) gives the same crop, and the same reading.
void snap_level_box(std::array<cv::Point2f, 4>& corners) {
  if (!is_level(corners)) return;
  for (cv::Point2f& p : corners) p = cv::Point2f(std::round(p.x), std::round(p.y));
}

// Columns of a level box's rows that hold thin strokes of its text: pixels far from the
// background in grey and of about the text's colour, in at most a quarter of the rows.
// Anything else beside a line (an edge, a fill, a glyph of its own, a red badge) is no stroke.
class InkColumns {
 public:
  InkColumns(const cv::Mat& image, const TextBox& box, int reach) {
    const int top = std::max(0, static_cast<int>(std::ceil(box.points[0].y)));
    const int bottom = std::min(image.rows - 1, static_cast<int>(std::floor(box.points[3].y)));
    left_ = std::max(0, static_cast<int>(std::ceil(box.points[0].x)) - reach);
    const int right = std::min(image.cols - 1, static_cast<int>(std::floor(box.points[1].x)) + reach);
    if (bottom - top < 2 || right <= left_) return;
    colour_ = image(cv::Range(top, bottom + 1), cv::Range(left_, right + 1));  // a view, no copy
    cv::cvtColor(colour_, grey_, cv::COLOR_BGR2GRAY);
  }

  bool empty() const { return grey_.empty(); }
  int first() const { return left_; }
  int last() const { return left_ + grey_.cols - 1; }

  // The background is the median of the box's edge column; the threshold half the strongest
  // contrast inside the box, so faint grey text counts as ink as much as black.
  void calibrate(int edge_column, int inner_first, int inner_last) {
    background_ = median_of(edge_column);
    const int from = std::max(inner_first, first()), to = std::min(inner_last, last());
    int strongest = 0;
    for (int x = from; x <= to; ++x) {
      for (int y = 0; y < grey_.rows; ++y) strongest = std::max(strongest, difference(x, y));
    }
    threshold_ = std::max(kMinInkContrast, strongest / 2);
    long chroma_sum = 0, ink = 0;
    for (int x = from; x <= to; ++x) {
      for (int y = 0; y < grey_.rows; ++y) {
        if (difference(x, y) <= threshold_) continue;
        chroma_sum += chroma(x, y);
        ++ink;
      }
    }
    text_chroma_ = ink > 0 ? static_cast<int>(chroma_sum / ink) : 0;
  }

  enum class Kind { kBlank, kStroke, kOther };
  Kind kind(int x) const {
    int ink = 0;
    for (int y = 0; y < grey_.rows; ++y) {
      if (difference(x, y) <= threshold_) continue;
      if (std::abs(chroma(x, y) - text_chroma_) > kChromaTolerance) return Kind::kOther;
      ++ink;
    }
    if (ink == 0) return Kind::kBlank;
    return 4 * ink > grey_.rows ? Kind::kOther : Kind::kStroke;
  }

 private:
  static constexpr int kMinInkContrast = 24;
  // Strongest channel minus weakest: about 0 for grey text, over 150 for a red badge.
  static constexpr int kChromaTolerance = 64;

  int difference(int x, int y) const { return std::abs(grey_.at<std::uint8_t>(y, x - left_) - background_); }
  int chroma(int x, int y) const {
    const cv::Vec3b& p = colour_.at<cv::Vec3b>(y, x - left_);
    return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
  }
  int median_of(int x) const {
    std::vector<std::uint8_t> column(grey_.rows);
    for (int y = 0; y < grey_.rows; ++y) column[y] = grey_.at<std::uint8_t>(y, x - left_);
    std::nth_element(column.begin(), column.begin() + column.size() / 2, column.end());
    return column[column.size() / 2];
  }

  cv::Mat colour_;
  cv::Mat grey_;
  int left_ = 0;
  int background_ = 0;
  int threshold_ = kMinInkContrast;
  int text_chroma_ = 0;
};

std::pair<float, float> vertical_extent(const TextBox& box) {
  return std::minmax({box.points[0].y, box.points[1].y, box.points[2].y, box.points[3].y});
}

// Boxes of one row overlap in height by at least half the shorter one. A line of the next
// column a few pixels higher or lower is not of the row, so it cannot split a name from its time.
bool same_row(const TextBox& a, const TextBox& b) {
  const auto [a_top, a_bottom] = vertical_extent(a);
  const auto [b_top, b_bottom] = vertical_extent(b);
  const float overlap = std::min(a_bottom, b_bottom) - std::max(a_top, b_top);
  return overlap >= 0.5f * std::min(a_bottom - a_top, b_bottom - b_top);
}

}  // namespace

DbNet::DbNet(Ort::Env& env, const ModelBytes& model, const Ort::SessionOptions& options)
    : session_(make_session(env, model, options)),
      input_name_(input_name(session_)),
      output_name_(output_name(session_)) {}

std::vector<TextBox> DbNet::detect(const cv::Mat& image, double requested_scale) {
  const int side = std::max(image.cols, image.rows);
  const double scale = std::min(requested_scale, side > kMaxInputSide ? static_cast<double>(kMaxInputSide) / side : 1.0);
  cv::Mat input_image = image;
  // Area averaging: every covered pixel counts, so thin strokes fade instead of vanishing.
  if (scale < 1.0) cv::resize(image, input_image, cv::Size(), scale, scale, cv::INTER_AREA);
  const int padded_w = round_up_32(input_image.cols), padded_h = round_up_32(input_image.rows);
  std::vector<float> input = detector_input(input_image, padded_w, padded_h);
  Ort::Value output = run_single(session_, input_name_, output_name_, input.data(), {1, 3, padded_h, padded_w});
  const cv::Mat map(padded_h, padded_w, CV_32F, output.GetTensorMutableData<float>());
  std::vector<TextBox> boxes = boxes_from_probability_map(map(cv::Rect(0, 0, input_image.cols, input_image.rows)));
  // The reduced size is rounded, so each axis maps back by its own ratio.
  const float to_x = static_cast<float>(image.cols) / input_image.cols;
  const float to_y = static_cast<float>(image.rows) / input_image.rows;
  for (TextBox& box : boxes) {
    for (cv::Point2f& p : box.points) {
      p.x = std::clamp(p.x * to_x, 0.0f, static_cast<float>(image.cols - 1));
      p.y = std::clamp(p.y * to_y, 0.0f, static_cast<float>(image.rows - 1));
    }
    if (is_level(box.points)) take_in_adjacent_strokes(image, box);
    if (scale >= 1.0) snap_level_box(box.points);
  }
  return boxes;
}

void DbNet::release_arena() {
  // The runtime only shrinks its arena at the end of a run, so a run on the smallest input
  // does it. Its output goes to a buffer of ours: an output in the arena would keep a block.
  constexpr int kSide = 32;
  std::vector<float> input(3 * kSide * kSide, 0.0f), output(kSide * kSide);
  const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtDeviceAllocator, OrtMemTypeDefault);
  const std::array<int64_t, 4> in_shape{1, 3, kSide, kSide}, out_shape{1, 1, kSide, kSide};
  Ort::Value in = Ort::Value::CreateTensor<float>(memory, input.data(), input.size(), in_shape.data(), in_shape.size());
  Ort::Value out =
      Ort::Value::CreateTensor<float>(memory, output.data(), output.size(), out_shape.data(), out_shape.size());
  Ort::RunOptions shrinking;
  shrinking.AddConfigEntry("memory.enable_memory_arena_shrinkage", "cpu:0");
  const char* in_names[] = {input_name_.c_str()};
  const char* out_names[] = {output_name_.c_str()};
  session_.Run(shrinking, in_names, &in, 1, out_names, &out, 1);
}

std::vector<TextBox> boxes_from_probability_map(const cv::Mat& probability) {
  const cv::Mat binary = probability > kBinaryThreshold;
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(binary, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
  std::vector<TextBox> boxes;
  for (std::size_t i = 0; i < contours.size() && i < kMaxBoxes; ++i) {
    const cv::RotatedRect rect = text_rect(contours[i]);
    if (std::min(rect.size.width, rect.size.height) < kMinSide) continue;
    const float score = box_score(probability, ordered_corners(rect));
    if (score < kBoxThreshold) continue;
    const cv::RotatedRect grown = unclip(rect);
    if (std::min(grown.size.width, grown.size.height) < kMinSide + 2) continue;
    boxes.push_back(TextBox{ordered_corners(grown), score});
  }
  return boxes;
}

void sort_reading_order(std::vector<TextBox>& boxes) {
  std::sort(boxes.begin(), boxes.end(), [](const TextBox& a, const TextBox& b) {
    const cv::Point2f &pa = a.points[0], &pb = b.points[0];
    return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
  });
  // Boxes of one row may start a few pixels apart in y: order them by x.
  for (std::size_t i = 0; i + 1 < boxes.size(); ++i) {
    for (std::size_t j = i + 1; j > 0; --j) {
      if (same_row(boxes[j], boxes[j - 1]) && boxes[j].points[0].x < boxes[j - 1].points[0].x) {
        std::swap(boxes[j], boxes[j - 1]);
      } else {
        break;
      }
    }
  }
}

// The detector often misses a lone thin stroke at either end of a line ("一" in 星期一, a dash),
// as it looks like a rule rather than text. Strokes within a small gap of the box's text are
// taken in, if blank columns follow them; anything else on the way leaves the box as it was.
// A stroke taken in gets the margin the detector's growth gives a short line.
void take_in_adjacent_strokes(const cv::Mat& image, TextBox& box) {
  const float height = box.points[3].y - box.points[0].y;
  // A box much taller than wide holds vertical text, whose ends are not at its sides.
  if (box.points[1].x - box.points[0].x < height / 1.5f) return;
  const int reach = static_cast<int>(std::lround(1.5f * height));
  const int max_gap = std::max(2, static_cast<int>(std::lround(0.25f * height)));
  InkColumns columns(image, box, reach);
  if (columns.empty()) return;
  const int inner_first = static_cast<int>(std::ceil(box.points[0].x));
  const int inner_last = static_cast<int>(std::floor(box.points[1].x));
  if (inner_first < columns.first() || inner_last > columns.last() || inner_last - inner_first < 2) return;
  // Where the text starts and ends inside the box, against the background at its left edge;
  // the walk to the left uses the same, the walk to the right the right edge's.
  columns.calibrate(inner_first, inner_first, inner_last);
  int text_first = -1, text_last = -1;
  for (int x = inner_first; x <= inner_last; ++x) {
    if (columns.kind(x) != InkColumns::Kind::kBlank) {
      if (text_first < 0) text_first = x;
      text_last = x;
    }
  }
  if (text_first < 0) return;
  const float margin = kStrokeMargin * height;
  // Walks outward from the text's last ink; the last stroke column found, or `from` if none.
  const auto walk = [&](int from, int step, int limit) {
    int last_ink = from, gap = 0;
    for (int x = from + step; x != limit + step; x += step) {
      const InkColumns::Kind kind = columns.kind(x);
      if (kind == InkColumns::Kind::kOther) return from;
      if (kind == InkColumns::Kind::kStroke) {
        last_ink = x;
        gap = 0;
      } else if (++gap > max_gap) {
        return last_ink;
      }
    }
    return from;  // ink up to the reach: a picture's texture, not a line's end
  };
  const int new_first = walk(text_first, -1, columns.first());
  columns.calibrate(inner_last, inner_first, inner_last);
  const int new_last = walk(text_last, 1, columns.last());
  const float image_last = static_cast<float>(image.cols - 1);
  if (new_last > text_last) box.points[1].x = box.points[2].x = std::clamp(new_last + margin, box.points[1].x, image_last);
  if (new_first < text_first) box.points[0].x = box.points[3].x = std::clamp(new_first - margin, 0.0f, box.points[0].x);
}

}  // namespace quelora
