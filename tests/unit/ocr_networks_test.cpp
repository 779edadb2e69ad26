#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "daemon/ocr/crop_memo.h"
#include "daemon/ocr/det_net.h"
#include "daemon/ocr/ppocr_engine.h"
#include "daemon/ocr/rec_net.h"

namespace quelora {
namespace {

TEST(Dictionary, BlankFirstSpaceLastAndCrLfStripped) {
  const std::vector<std::string> dict = load_dictionary("a\r\n中\nB");
  EXPECT_EQ(dict, (std::vector<std::string>{"", "a", "中", "B", " "}));
  EXPECT_EQ(load_dictionary("a\nb\n"), (std::vector<std::string>{"", "a", "b", " "}));
}

TEST(CtcGreedyDecode, DropsBlanksAndRepeatsButKeepsRepeatsSplitByBlank) {
  const std::vector<std::string> dict = load_dictionary("a\nb");  // 0 blank, 1 a, 2 b, 3 space
  const struct {
    std::vector<int> best;
    std::string text;
  } cases[] = {
      {{0, 1, 1, 0, 1, 2, 2, 0}, "aab"},
      {{1, 3, 2}, "a b"},
      {{0, 0, 0}, ""},
  };
  for (const auto& c : cases) {
    const int steps = static_cast<int>(c.best.size()), classes = 4;
    std::vector<float> probs(static_cast<std::size_t>(steps) * classes, 0.1f);
    for (int t = 0; t < steps; ++t) probs[t * classes + c.best[t]] = 0.7f;
    const RecognizedText r = ctc_greedy_decode(probs.data(), steps, classes, dict);
    EXPECT_EQ(r.text, c.text);
    EXPECT_FLOAT_EQ(r.score, c.text.empty() ? 0.0f : 0.7f);
  }
}

TEST(CtcGreedyDecode, ScoreIsMeanOfKeptCharacters) {
  const std::vector<std::string> dict = load_dictionary("a\nb");
  const float probs[] = {0.0f, 0.9f, 0.1f, 0.0f,  // a 0.9
                         0.0f, 0.8f, 0.2f, 0.0f,  // a again: a repeat, not kept
                         0.1f, 0.0f, 0.5f, 0.4f};  // b 0.5
  const RecognizedText r = ctc_greedy_decode(probs, 3, 4, dict);
  EXPECT_EQ(r.text, "ab");
  EXPECT_FLOAT_EQ(r.score, 0.7f);
}

cv::Mat map_with(const std::vector<cv::Rect>& blobs, float value) {
  cv::Mat map = cv::Mat::zeros(200, 300, CV_32F);
  for (const cv::Rect& r : blobs) map(r).setTo(value);
  return map;
}

TEST(DetectionMap, OneBoxPerBlobGrownByTheUnclipDistance) {
  const std::vector<TextBox> boxes = boxes_from_probability_map(map_with({{50, 40, 100, 10}}, 0.9f));
  ASSERT_EQ(boxes.size(), 1u);
  // minAreaRect of the contour spans 99 x 9 (pixel centres); distance = 99*9*1.5/(2*108).
  const float d = 99.0f * 9.0f * 1.5f / (2.0f * 108.0f);
  const auto& p = boxes[0].points;
  EXPECT_NEAR(p[0].x, 50 - d, 0.6);
  EXPECT_NEAR(p[0].y, 40 - d, 0.6);
  EXPECT_NEAR(p[2].x, 149 + d, 0.6);
  EXPECT_NEAR(p[2].y, 49 + d, 0.6);
  EXPECT_LT(p[0].x, p[1].x);  // top-left, top-right, bottom-right, bottom-left
  EXPECT_LT(p[1].y, p[2].y);
  EXPECT_GT(p[2].x, p[3].x);
  EXPECT_NEAR(boxes[0].score, 0.9f, 0.01f);
}

TEST(DetectionMap, WeakTinyAndSeparateBlobs) {
  EXPECT_TRUE(boxes_from_probability_map(map_with({{50, 40, 100, 10}}, 0.5f)).empty()) << "below box threshold";
  EXPECT_TRUE(boxes_from_probability_map(map_with({{50, 40, 100, 2}}, 0.9f)).empty()) << "thinner than 3 px";
  // A name and its row's time stay two boxes.
  EXPECT_EQ(boxes_from_probability_map(map_with({{20, 40, 60, 12}, {200, 41, 40, 10}}, 0.9f)).size(), 2u);
}

// A line whose map has a ragged foot (a descender, a faint end) still gets a level box: a
// tilted one would crop the line's ends on a slant.
TEST(DetectionMap, ARaggedBlobGetsALevelBox) {
  // The map of "星期" on a 1100-px screen: a bump on top at the left, a foot at the right.
  const cv::Mat map = map_with({{50, 41, 40, 9}, {52, 40, 8, 1}, {70, 50, 18, 1}}, 0.9f);
  const std::vector<TextBox> boxes = boxes_from_probability_map(map);
  ASSERT_EQ(boxes.size(), 1u);
  const auto& p = boxes[0].points;
  EXPECT_FLOAT_EQ(p[0].y, p[1].y);
  EXPECT_FLOAT_EQ(p[3].y, p[2].y);
  EXPECT_FLOAT_EQ(p[0].x, p[3].x);
  EXPECT_LT(p[0].y, 40.0f);
  EXPECT_GT(p[2].y, 50.0f) << "the foot stays inside";
}

// A light line of grey "text" (x 20..59, rows 10..21) in a level box 16..64 x 6..26, and what
// lies to its sides.
TEST(AdjacentStrokes, TakesInALoneStrokeNearTheTextButNoEdgeFillGlyphBadgeOrTexture) {
  const auto line = [] {
    cv::Mat image(32, 140, CV_8UC3, cv::Scalar(240, 240, 240));
    for (int x = 20; x < 60; x += 3) image(cv::Rect(x, 10, 1, 12)).setTo(cv::Scalar(110, 110, 110));
    for (int x = 20; x < 56; x += 9) image(cv::Rect(x, 15, 5, 1)).setTo(cv::Scalar(110, 110, 110));
    return image;
  };
  const cv::Scalar ink(110, 110, 110);
  struct Case {
    const char* what;
    std::vector<cv::Rect> marks;
    float left, right;
  } cases[] = {
      {"nothing beside it", {}, 16, 64},
      {"a stroke two columns after the text", {{62, 15, 10, 2}}, 16, 71 + 4},
      {"a stroke two columns before it", {{8, 15, 10, 2}}, 8 - 4, 64},
      {"a stroke too far away", {{68, 15, 10, 2}}, 16, 64},
      {"a stroke running into an edge", {{62, 15, 10, 2}, {73, 0, 60, 32}}, 16, 64},
      {"a rule beside the text", {{62, 0, 1, 32}}, 16, 64},
      {"a small glyph of its own beside the text", {{62, 12, 1, 8}, {62, 15, 6, 1}, {68, 12, 1, 8}}, 16, 64},
      {"texture as far as the box is tall and more", {{62, 15, 2, 1}, {66, 15, 2, 1}, {70, 15, 2, 1}, {74, 15, 2, 1},
                                                      {78, 15, 2, 1}, {82, 15, 2, 1}, {86, 15, 2, 1}, {90, 15, 2, 1},
                                                      {94, 15, 2, 1}, {98, 15, 2, 1}}, 16, 64},
  };
  for (const Case& c : cases) {
    cv::Mat image = line();
    for (const cv::Rect& r : c.marks) image(r).setTo(ink);
    TextBox box{{cv::Point2f{16, 6}, {64, 6}, {64, 26}, {16, 26}}, 1.0f};
    take_in_adjacent_strokes(image, box);
    EXPECT_FLOAT_EQ(box.points[0].x, c.left) << c.what;
    EXPECT_FLOAT_EQ(box.points[1].x, c.right) << c.what;
    EXPECT_EQ(box.points[0].x, box.points[3].x) << c.what;
    EXPECT_EQ(box.points[1].x, box.points[2].x) << c.what;
  }
  // A red unread badge just left of a name, mostly above the name's box: not a stroke of it.
  cv::Mat badged = line();
  cv::circle(badged, cv::Point(12, 3), 6, cv::Scalar(60, 60, 230), cv::FILLED);
  TextBox name{{cv::Point2f{16, 6}, {64, 6}, {64, 26}, {16, 26}}, 1.0f};
  take_in_adjacent_strokes(badged, name);
  EXPECT_FLOAT_EQ(name.points[0].x, 16);

  // Vertical text: a column of characters with a stroke beside it stays as it is.
  cv::Mat image = line();
  image(cv::Rect(62, 15, 10, 2)).setTo(ink);
  TextBox column{{cv::Point2f{50, 0}, {64, 0}, {64, 31}, {50, 31}}, 1.0f};
  take_in_adjacent_strokes(image, column);
  EXPECT_FLOAT_EQ(column.points[1].x, 64);
}

TextBox box_at(float x, float y) {
  return TextBox{{cv::Point2f{x, y}, {x + 20, y}, {x + 20, y + 10}, {x, y + 10}}, 1.0f};
}

TEST(ReadingOrder, TopToBottomThenLeftToRightWithinARow) {
  std::vector<TextBox> boxes = {box_at(300, 42), box_at(10, 100), box_at(20, 45), box_at(200, 40), box_at(5, 60)};
  sort_reading_order(boxes);
  std::vector<std::pair<float, float>> order;
  for (const TextBox& b : boxes) order.emplace_back(b.points[0].x, b.points[0].y);
  // (20,45) and (200,40), (300,42) share a row: left to right although 45 > 40.
  EXPECT_EQ(order, (std::vector<std::pair<float, float>>{{20, 45}, {200, 40}, {300, 42}, {5, 60}, {10, 100}}));
}

// A session row's name and its slightly tilted time, with a chat line beside them 10 px
// higher: the chat line is no part of the row, so it cannot come between name and time.
TEST(ReadingOrder, ALineOfAnotherColumnDoesNotSplitARow) {
  const TextBox name{{cv::Point2f{121, 334}, {154, 334}, {154, 353}, {121, 353}}, 1.0f};
  const TextBox time{{cv::Point2f{282.2f, 333.6f}, {310.8f, 335.4f}, {309.8f, 351.6f}, {281.2f, 349.8f}}, 1.0f};
  const TextBox chat{{cv::Point2f{400, 324}, {485, 324}, {485, 342}, {400, 342}}, 1.0f};
  std::vector<TextBox> boxes = {time, name, chat};
  sort_reading_order(boxes);
  std::vector<float> order;
  for (const TextBox& b : boxes) order.push_back(b.points[0].x);
  EXPECT_EQ(order, (std::vector<float>{400, 121, 282.2f}));
}

TEST(CropTextBox, StraightensAndTurnsVerticalBoxes) {
  cv::Mat image(100, 200, CV_8UC3, cv::Scalar(255, 255, 255));
  image(cv::Rect(10, 20, 60, 15)).setTo(cv::Scalar(0, 0, 0));
  const cv::Mat crop = crop_text_box(image, {cv::Point2f{10, 20}, {70, 20}, {70, 35}, {10, 35}});
  EXPECT_EQ(crop.cols, 60);
  EXPECT_EQ(crop.rows, 15);
  EXPECT_EQ(crop.at<cv::Vec3b>(7, 30), cv::Vec3b(0, 0, 0));
  const cv::Mat tall = crop_text_box(image, {cv::Point2f{100, 10}, {110, 10}, {110, 60}, {100, 60}});
  EXPECT_EQ(tall.cols, 50);
  EXPECT_EQ(tall.rows, 10);
}

// A crop is known by every one of its pixels; the least recently used crops go first.
TEST(CropMemo, KnowsACropByItsPixelsAndForgetsTheLeastRecentlyUsed) {
  const auto crop = [](int shade) { return cv::Mat(20, 60, CV_8UC3, cv::Scalar(shade, shade, shade)); };
  CropMemo<RecognizedText> memo(2);
  memo.store(crop_key(crop(10)), {"a", 0.9f});
  memo.store(crop_key(crop(20)), {"b", 0.8f});
  cv::Mat touched = crop(10);
  touched.at<cv::Vec3b>(19, 59)[2] = 11;
  EXPECT_FALSE(memo.find(crop_key(touched)));
  EXPECT_FALSE(memo.find(crop_key(crop(10)(cv::Rect(0, 0, 60, 19)))));
  ASSERT_TRUE(memo.find(crop_key(crop(10))));
  EXPECT_EQ(memo.find(crop_key(crop(10)))->text, "a");
  memo.store(crop_key(crop(30)), {"c", 0.7f});  // "b" is now the least recently used
  EXPECT_FALSE(memo.find(crop_key(crop(20))));
  EXPECT_TRUE(memo.find(crop_key(crop(10))));
  EXPECT_TRUE(memo.find(crop_key(crop(30))));
  EXPECT_EQ(memo.size(), 2u);

  CropMemo<RecognizedText> none(0);
  none.store(crop_key(crop(10)), {"a", 0.9f});
  EXPECT_FALSE(none.find(crop_key(crop(10))));
}

// The network runs once, on the crops not known yet, and each crop gets its own value back
// in its own place.
TEST(CropMemo, ComputesOnlyWhatItDoesNotRecall) {
  const auto crop = [](int shade) { return cv::Mat(8, 30, CV_8UC3, cv::Scalar(shade, shade, shade)); };
  std::vector<std::vector<int>> calls;
  const auto shade_of = [&calls](const std::vector<cv::Mat>& crops) {
    std::vector<int> shades;
    for (const cv::Mat& c : crops) shades.push_back(c.at<cv::Vec3b>(0, 0)[0]);
    calls.push_back(shades);
    return shades;
  };
  CropMemo<int> memo(8);
  EXPECT_EQ(recall_or_compute(memo, {crop(1), crop(2)}, shade_of), (std::vector<int>{1, 2}));
  EXPECT_EQ(recall_or_compute(memo, {crop(3), crop(2), crop(1), crop(4)}, shade_of), (std::vector<int>{3, 2, 1, 4}));
  EXPECT_EQ(recall_or_compute(memo, {crop(4), crop(1)}, shade_of), (std::vector<int>{4, 1}));
  EXPECT_EQ(calls, (std::vector<std::vector<int>>{{1, 2}, {3, 4}}));
}

}  // namespace
}  // namespace quelora
