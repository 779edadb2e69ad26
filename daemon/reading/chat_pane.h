// Reading the open conversation: its title, its bubbles and the messages still unanswered.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/geometry.h"
#include "common/image.h"
#include "daemon/ocr/ocr_line.h"

namespace quelora {

struct WindowLayout;

// One merged bubble: consecutive lines of one direction, each less than 40 px below the last.
struct ChatBubble {
  bool is_incoming = false;  // false: the owner's own green bubble
  double first_y = 0.0;      // centre y of the first line
  double last_y = 0.0;       // centre y of the last line
  std::string text;          // the lines' trimmed texts joined with "，"
  friend bool operator==(const ChatBubble&, const ChatBubble&) = default;
};

// The contact's bubbles after the owner's last one, and their texts joined with "，".
struct PendingMessages {
  std::vector<ChatBubble> bubbles;
  std::string text;
};

// Where the open conversation's title is shown: the chat pane's header from its left edge
// to the header's button group, rows 0 up to header_h. The session list, with its rows'
// times, lies left of it.
Rect title_strip(const WindowLayout& layout);

// The open conversation's name from the lines whose centre lies in the title strip (engine
// order), joined with a blank; empty when none. A line that ends in a group's member count
// ends the title, so that what follows it cannot hide the count from the name matching.
std::string extract_active_chat_title(const std::vector<OcrLine>& res, const WindowLayout& layout);

// Bubbles of the message history, top to bottom. `res` is in frame coordinates (normally the
// chat-history pass); `img_rgb` is the whole frame they belong to.
std::vector<ChatBubble> parse_chat_bubbles_chromatic(const std::vector<OcrLine>& res, const Image& img_rgb,
                                                     const WindowLayout& layout);

// A time label the client draws across the middle of the history, between messages.
struct HistoryTimeLabel {
  double cy = 0.0;   // centre y
  std::string text;  // as read; a label split into two lines is joined with a blank
  double moment = 0.0;  // the latest system-clock time it stands for (time_label_moment)
};

// The lowest time label of the history whose centre lies above `y`: a line of the history
// band, centred in the pane as the client draws its time pills, that reads as a time or a
// day when read at `now`. None when the history shows none above it.
std::optional<HistoryTimeLabel> newest_time_label_above(const std::vector<OcrLine>& res, const WindowLayout& layout,
                                                        double y, double now);

// `chat_bubbles` in top-to-bottom order.
PendingMessages extract_pending_incoming_messages(const std::vector<ChatBubble>& chat_bubbles);

}  // namespace quelora
