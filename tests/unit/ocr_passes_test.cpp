#include <gtest/gtest.h>

#include "daemon/ocr/ocr_passes.h"

namespace quelora {
namespace {

// Records what it was given and answers with one line whose box sits at fixed points.
class CountingEngine : public OcrEngine {
 public:
  std::vector<OcrLine> recognize(const Image& image) override {
    ++calls;
    sizes.push_back({image.width, image.height});
    last = image;
    OcrLine line;
    line.text = "line";
    line.score = 0.9;
    line.box = {PointF{point.x, point.y}, PointF{point.x + 10, point.y}, PointF{point.x + 10, point.y + 20},
                PointF{point.x, point.y + 20}};
    return {line};
  }
  int calls = 0;
  std::vector<std::pair<int, int>> sizes;
  Image last;
  PointF point{0, 0};
};

TEST(OcrFrame, ReducesOnlyFramesWiderThan1100) {
  const struct {
    int w, h, ocr_w, ocr_h;
  } cases[] = {{800, 600, 800, 600},    {1000, 750, 1000, 750}, {1100, 750, 1100, 750},
               {1101, 750, 1000, 681},  {1200, 750, 1000, 625}, {1200, 1000, 1000, 833},
               {1400, 900, 1000, 642}};
  for (const auto& c : cases) {
    CountingEngine engine;
    ocr_frame(engine, Image(c.w, c.h));
    ASSERT_EQ(engine.calls, 1);
    EXPECT_EQ(engine.sizes[0], std::make_pair(c.ocr_w, c.ocr_h)) << c.w << "x" << c.h;
  }
}

TEST(OcrFrame, MapsReducedPointsBackWithTheSameRatio) {
  CountingEngine engine;
  engine.point = {500, 250};
  const auto lines = ocr_frame(engine, Image(1200, 750));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(lines[0].box[0].x, 600.0);
  EXPECT_DOUBLE_EQ(lines[0].box[0].y, 300.0);
  EXPECT_DOUBLE_EQ(lines[0].box[2].x, 612.0);
  EXPECT_DOUBLE_EQ(lines[0].box[2].y, 324.0);
  EXPECT_EQ(lines[0].text, "line");
  EXPECT_DOUBLE_EQ(lines[0].score, 0.9);
}

TEST(OcrFrame, FullSizeFrameKeepsBoxes) {
  CountingEngine engine;
  engine.point = {500, 250};
  const auto lines = ocr_frame(engine, Image(1100, 750));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].box[0], (PointF{500, 250}));
}

TEST(OcrFrame, ReductionAveragesCoveredPixels) {
  // A 1-pixel grid of black and white columns must come out mid-grey, not aliased.
  Image frame(2000, 100);
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; x += 2) frame.pixel(x, y)[0] = frame.pixel(x, y)[1] = frame.pixel(x, y)[2] = 255;
  CountingEngine engine;
  ocr_frame(engine, frame);
  ASSERT_EQ(engine.last.width, 1000);
  EXPECT_EQ(engine.last.height, 50);
  EXPECT_NEAR(engine.last.pixel(500, 25)[0], 128, 1);
}

TEST(OcrCrop, ShiftsBoxesByTheRectangleOrigin) {
  CountingEngine engine;
  const auto lines = ocr_crop(engine, Image(800, 600), Rect{330, 95, 795, 502});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(engine.sizes[0], std::make_pair(465, 407));
  EXPECT_EQ(lines[0].box[0], (PointF{330, 95}));
  EXPECT_EQ(lines[0].box[2], (PointF{340, 115}));
}

TEST(OcrCrop, RunsAtFullResolutionWhateverTheWidth) {
  CountingEngine engine;
  ocr_crop(engine, Image(2400, 900), Rect{100, 50, 2300, 800});
  EXPECT_EQ(engine.sizes[0], std::make_pair(2200, 750));
}

TEST(OcrCrop, EmptyRectangleRunsNoEngine) {
  CountingEngine engine;
  for (const Rect& r : {Rect{330, 95, 330, 502}, Rect{330, 95, 300, 502}, Rect{330, 95, 795, 95}}) {
    EXPECT_TRUE(ocr_crop(engine, Image(800, 600), r).empty());
  }
  EXPECT_EQ(engine.calls, 0);
}

}  // namespace
}  // namespace quelora
