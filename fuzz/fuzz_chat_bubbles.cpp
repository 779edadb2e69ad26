// The layout measurement, the chat-pane and session-list readers and the send path's pixel
// checks on arbitrary frames and lines, boxes included that lie outside the frame or hold NaN
// and infinities.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "daemon/delivery/input_box_check.h"
#include "daemon/delivery/outgoing_verify.h"
#include "daemon/ocr/window_layout.h"
#include "daemon/reading/chat_pane.h"
#include "daemon/reading/session_survey.h"

namespace {

using quelora::Image;

// Draws a frame of at most 800 by 600 in one grey shade with up to six rectangles on it. Zero
// width or height is possible, so the code under test also meets empty frames.
Image fuzzed_frame(FuzzedDataProvider& in) {
  Image frame(in.ConsumeIntegralInRange(0, 800), in.ConsumeIntegralInRange(0, 600));
  const std::uint8_t fill = in.ConsumeIntegral<std::uint8_t>();
  std::fill(frame.rgb.begin(), frame.rgb.end(), fill);
  // A few coloured rectangles: bubbles, highlights, badges.
  for (int n = in.ConsumeIntegralInRange(0, 6); n > 0 && !frame.empty(); --n) {
    // The loop is skipped for an empty frame, because a range from 0 to -1 would make the provider
    // abort.
    const int x0 = in.ConsumeIntegralInRange(0, frame.width - 1), y0 = in.ConsumeIntegralInRange(0, frame.height - 1);
    // The far corner is exclusive and starts from the near one, so each rectangle stays inside the
    // frame, though it may have no area.
    const int x1 = in.ConsumeIntegralInRange(x0, frame.width), y1 = in.ConsumeIntegralInRange(y0, frame.height);
    const std::uint8_t r = in.ConsumeIntegral<std::uint8_t>(), g = in.ConsumeIntegral<std::uint8_t>(),
                       b = in.ConsumeIntegral<std::uint8_t>();
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        std::uint8_t* p = frame.pixel(x, y);
        p[0] = r, p[1] = g, p[2] = b;
      }
  }
  return frame;
}

double fuzzed_coordinate(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange(0, 15) == 0) return in.ConsumeFloatingPoint<double>();  // any double, NaN included
  // This range reaches past the largest frame on every side, so boxes partly or wholly outside it
  // are common.
  return in.ConsumeFloatingPointInRange(-100.0, 1300.0);
}

std::vector<quelora::OcrLine> fuzzed_lines(FuzzedDataProvider& in) {
  std::vector<quelora::OcrLine> lines(in.ConsumeIntegralInRange(0, 40));
  for (quelora::OcrLine& line : lines) {
    for (quelora::PointF& p : line.box) p = {fuzzed_coordinate(in), fuzzed_coordinate(in)};
    line.text = in.ConsumeRandomLengthString(40);
  }
  return lines;
}

}  // namespace

// The order of the draws fixes how input bytes map to the frame and lines; moving one changes what
// a saved input reproduces. Each abort states a rule the results must keep, while calls with a
// discarded result are run just to expose crashes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const Image frame = fuzzed_frame(in);
  const quelora::WindowLayout layout = quelora::measure_wechat_layout(frame);
  if (layout.scale < 0.75 || layout.scale > 3.0) std::abort();
  // A found input box must start on a row of the frame, so with a height of 0 none may be found.
  if (layout.input.found && (layout.input.top < 0 || layout.input.top >= frame.height)) std::abort();
  const quelora::Rect crop = quelora::chat_crop_box(frame.width, frame.height, layout);
  // Right and bottom are exclusive and may equal the frame's size; an empty crop passes whatever
  // its coordinates.
  if (!crop.empty() && (crop.left < 0 || crop.top < 0 || crop.right > frame.width || crop.bottom > frame.height))
    std::abort();
  (void)quelora::input_box_has_text(frame, layout);
  (void)quelora::read_history(frame, layout);
  const std::vector<quelora::OcrLine> lines = fuzzed_lines(in);

  const auto bubbles = quelora::parse_chat_bubbles_chromatic(lines, frame, layout);
  for (std::size_t i = 0; i < bubbles.size(); ++i) {
    if (bubbles[i].first_y > bubbles[i].last_y) std::abort();
    // Bubbles must run downwards without overlap: after one that ends at 40, the next may start at
    // 40 but not at 39.
    if (i > 0 && bubbles[i].first_y < bubbles[i - 1].last_y) std::abort();
  }
  const auto pending = quelora::extract_pending_incoming_messages(bubbles);
  for (const auto& b : pending.bubbles)
    if (!b.is_incoming) std::abort();
  (void)quelora::extract_active_chat_title(lines, layout);
  const auto survey = quelora::survey_session_list(frame, lines, layout, in.ConsumeBool(), {"张三", "bo1d"}, {"团队"});
  // Candidates may not outnumber the items of the list, so an empty list allows none.
  if (survey.red_badge_candidates.size() > survey.items.size()) std::abort();
  return 0;
}
