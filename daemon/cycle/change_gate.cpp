/*
 * Decides whether a cycle may skip its full scan by comparing digests of the chat box and the
 * sidebar with those DaemonState keeps from the last one. Enough red in the sidebar, or a full
 * second gone by, forces the scan even when both digests match.
 */
#include "daemon/cycle/change_gate.h"

#include <algorithm>

#include "common/pixel_count.h"
#include "platform/md5.h"

namespace quelora {

namespace {

constexpr std::size_t kRedPresentPixels = 15;
constexpr double kFullScanInterval = 1.0;

}  // namespace

Rect sidebar_region(const Image& frame, const WindowLayout& layout) {
  return Rect{0, 0, std::min(layout.chat_start_x, frame.width), frame.height};
}

bool is_gate_red(int r, int g, int b) { return r >= 190 && g <= 115 && b <= 115 && r > g + 55; }

bool sidebar_red_present(const Image& frame, const WindowLayout& layout) {
  return count_pixels(frame, sidebar_region(frame, layout), is_gate_red) >= kRedPresentPixels;
}

std::string region_digest(const Image& frame, const Rect& area) {
  return platform::md5_hex(crop_image(frame, area));
}

bool needs_full_scan(DaemonState& state, const Image& frame, const WindowLayout& layout, const Rect& chat_box,
                     double now) {
  std::string chat_hash = region_digest(frame, chat_box);
  const bool red_present = sidebar_red_present(frame, layout);
  std::string sidebar_hash = region_digest(frame, sidebar_region(frame, layout));
  const bool unchanged = state.last_chat_hash == chat_hash && state.last_sidebar_hash == sidebar_hash;
  // A skip leaves the stored time alone, so the interval runs from the last full scan: after one
  // at 10.0, an unchanged frame is skipped at 10.9 and scanned at 11.0.
  if (unchanged && !red_present && now - state.last_full_scan_time < kFullScanInterval) return false;
  state.last_chat_hash = std::move(chat_hash);
  state.last_sidebar_hash = std::move(sidebar_hash);
  state.last_full_scan_time = now;
  return true;
}

void reset_change_gate(DaemonState& state) {
  // An empty optional equals no digest, so the next comparison fails whatever the frame shows.
  state.last_chat_hash.reset();
  state.last_sidebar_hash.reset();
  state.last_full_scan_time = 0.0;
}

}  // namespace quelora
