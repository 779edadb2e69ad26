/*
 * Turns log text into two independent status words by splitting it into lines, unwrapping the
 * daemon's messages and comparing each with fixed wording. The latest matching message wins, until
 * forget empties everything.
 */
#include "panel/logic/client_state_watch.h"

#include "common/client_state_lines.h"

namespace quelora::panel {

namespace {

constexpr ClientStateWords kObstacles[] = {kClientLoginOnly, kClientMinimised,      kClientHidden,
                                           kClientElevated,  kClientCaptureBlocked, kClientBlankFrame};

}  // namespace

void ClientStateWatch::feed(const LogChunk& chunk) {
  // A half line kept from before the restart would otherwise be joined to the first line of the
  // new text.
  if (chunk.restarted) lines_.reset();
  lines_.feed(chunk.text, [this](std::string_view line) {
    // Only the whole message counts, so a reply or a contact's text quoting it changes nothing.
    if (const auto text = daemon_message(line)) message(*text);
  });
}

void ClientStateWatch::message(std::string_view text) {
  // Either window message ends the earlier obstacle but leaves the send key words alone.
  if (text == kClientWindowFoundLine || text == kClientWindowMissingLine) obstacle_.clear();
  for (const ClientStateWords& state : kObstacles) {
    if (text == state.line) obstacle_ = state.status;
  }
  if (text == kClientCtrlEnterSends.line) send_key_ = kClientCtrlEnterSends.status;
  if (text == kClientEnterSendsLine) send_key_.clear();
}

void ClientStateWatch::forget() {
  obstacle_.clear();
  send_key_.clear();
  lines_.reset();
}

}  // namespace quelora::panel
