/*
 * Checks the image size and detection scale that the OCR passes hand to an engine, and the
 * coordinates in which its boxes come back. A recording engine stands in for real recognition, so
 * the tests feed blank images and compare the recorded calls with the returned lines.
 */
#include <gtest/gtest.h>

#include "daemon/ocr/ocr_passes.h"

namespace quelora {
namespace {

// Records what it was given and answers with one line whose box sits at fixed points.
class CountingEngine : public OcrEngine {
 public:
  std::vector<OcrLine> recognize(const Image& image, double detection_scale) override {
    ++calls;
    sizes.push_back({image.width, image.height});
    scales.push_back(detection_scale);
    last = image;
    OcrLine line;
    line.text = "line";
    line.score = 0.9;
    // Corners run clockwise from the top left, so box[0] is the point itself and box[2] is the
    // opposite corner.
    line.box = {PointF{point.x, point.y}, PointF{point.x + 10, point.y}, PointF{point.x + 10, point.y + 20},
                PointF{point.x, point.y + 20}};
    return {line};
  }
  int calls = 0;
  std::vector<std::pair<int, int>> sizes;
  std::vector<double> scales;
  Image last;
  PointF point{0, 0};
};

TEST(OcrFrame, DetectsOnAReducedCopyOnlyAbove1100AndReadsTheWholeFrame) {
  const struct {
    int w, h;
    double ui_scale, scale;
  } cases[] = {{800, 600, 1.0, 1.0},
               {1000, 750, 1.0, 1.0},
               {1100, 750, 1.0, 1.0},
               {1101, 750, 1.0, 1000.0 / 1101},
               {1200, 1000, 1.0, 1000.0 / 1200},
               // Text of a client at 100 % stays 0.72 of its size: about 10 px.
               {1920, 1040, 1.0, 0.72},
               {1920, 1040, 2.0, 1000.0 / 1920},
               {3840, 2088, 2.0, 0.36}};
  // Above 1100 px the expected scale is the larger of 1000 / width and 0.72 / ui_scale: 3840 px at
  // 2.0 gives max(0.26, 0.36) = 0.36.
  for (const auto& c : cases) {
    CountingEngine engine;
    engine.point = {500, 250};
    const auto lines = ocr_frame(engine, Image(c.w, c.h), c.ui_scale);
    ASSERT_EQ(engine.calls, 1);
    EXPECT_EQ(engine.sizes[0], std::make_pair(c.w, c.h)) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(engine.scales[0], c.scale) << c.w << "x" << c.h;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].box[0], (PointF{500, 250})) << "boxes are already in frame pixels";
  }
}

TEST(OcrCrop, ShiftsBoxesByTheRectangleOrigin) {
  CountingEngine engine;
  const auto lines = ocr_crop(engine, Image(800, 600), Rect{330, 95, 795, 502});
  ASSERT_EQ(lines.size(), 1u);
  // Right and bottom are exclusive: 795 - 330 = 465 and 502 - 95 = 407.
  EXPECT_EQ(engine.sizes[0], std::make_pair(465, 407));
  EXPECT_EQ(lines[0].box[0], (PointF{330, 95}));
  EXPECT_EQ(lines[0].box[2], (PointF{340, 115}));
}

TEST(OcrCrop, ReadsAtFullResolutionAndDetectsLikeAFrameOfItsWidth) {
  CountingEngine engine;
  ocr_crop(engine, Image(2400, 900), Rect{100, 50, 2300, 800});
  ocr_crop(engine, Image(2400, 900), Rect{100, 50, 1200, 800});
  EXPECT_EQ(engine.sizes[0], std::make_pair(2200, 750));
  EXPECT_DOUBLE_EQ(engine.scales[0], 0.72) << "never below legible text at 100 %";
  // The crop's own 1100 px width decides, not the 2400 px of the image.
  EXPECT_EQ(engine.scales[1], 1.0);
}

TEST(OcrCrop, EmptyRectangleRunsNoEngine) {
  CountingEngine engine;
  // Zero width, negative width and zero height each count as empty.
  for (const Rect& r : {Rect{330, 95, 330, 502}, Rect{330, 95, 300, 502}, Rect{330, 95, 795, 95}}) {
    EXPECT_TRUE(ocr_crop(engine, Image(800, 600), r).empty());
  }
  EXPECT_EQ(engine.calls, 0);
}

}  // namespace
}  // namespace quelora
