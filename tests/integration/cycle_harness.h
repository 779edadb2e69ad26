// A whole daemon on the simulated desktop: the sim chat client, the fake OCR engine, a
// canned chat-completions service, an ordinary settings file and the run log, in virtual
// time. Shared by the cycle scenario tests.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "daemon/core/daemon_context.h"
#include "daemon/core/run_log.h"
#include "platform/sim/sim_chat_client.h"
#include "platform/sim/sim_desktop.h"
#include "tests/support/fake_ocr.h"
#include "tests/support/temp_dir.h"

namespace quelora::cycle_testing {

// Answers every request with one fixed reply (or status) and keeps the requests. With
// `sign_with_contact`, the reply names the contact it was generated for, so that a send
// shows whom the daemon meant to answer.
class CannedChatService final : public platform::Http {
 public:
  std::string reply = "好的，马上来";
  int status = 200;
  // The Retry-After header sent with every answer; "" for none.
  std::string retry_after;
  // Sent as the body as it is, in place of a chat answer: an error page, say.
  std::optional<std::string> raw_body;
  // The reply names the contact and the text it answers: "回复给:{contact}|{text}".
  bool sign_with_contact = false;
  // Runs while a request is waiting for its answer, as an owner acts during a model call.
  std::function<void()> during_request;
  // The request throws, as a platform call that breaks would.
  bool throws = false;
  std::vector<platform::HttpRequest> requests;

  platform::HttpResponse send(const platform::HttpRequest& request) override;
};

// The contact a signed reply was meant for; "" when the text is not a signed reply.
std::string signed_contact(const std::string& sent_text);
// The contact's text a signed reply answers; "" when the text is not a signed reply.
std::string signed_text(const std::string& sent_text);

// The chat client as the desk shows it, with the faults a real client and desk have: keys
// that get lost, an own bubble painted late or never, and an owner who acts right after a
// posted click.
class DeskClient final : public platform::sim::SimWindowContent {
 public:
  explicit DeskClient(platform::sim::SimChatClient& client) : client_(client) {}

  int lose_pastes = 0;  // the next this many Ctrl+V are lost
  int lose_enters = 0;  // the next this many Enter are lost
  // Paints after each Enter that come out without green, as if the bubble were not drawn yet.
  int greenless_paints_after_enter = 0;
  // Runs after a posted click, with the input box focused or not.
  std::function<void(bool input_focused)> after_click;
  // Runs once, after the next Ctrl+V reaches the client.
  std::function<void()> after_paste;
  // Runs once, after the next capture of the window.
  mutable std::function<void()> after_paint;
  // When set, the virtual time of every Enter that reached the client, one per client send.
  platform::sim::SimClock* clock = nullptr;
  std::vector<double> enter_times;

  Image paint(int width, int height) const override;
  std::vector<platform::sim::SimTextLine> text_lines(int w, int h) const override { return client_.text_lines(w, h); }
  void click(int x, int y, int width, int height) override;
  void key_down(std::uint8_t key, bool ctrl, const std::optional<std::string>& clip) override;
  void type(const std::string& text) override { client_.type(text); }
  // Bubbles not drawn yet are drawn from now on.
  void paint_normally() { greenless_left_ = 0; }
  // The owner's own Enters still to come through the queue: they never hide a bubble.
  int owner_enters = 0;
  // Whether bubbles are drawn without their green now, or will be after the next Enter.
  bool hides_green() const { return greenless_left_ > 0 || greenless_paints_after_enter > 0; }

 private:
  platform::sim::SimChatClient& client_;
  mutable int greenless_left_ = 0;
};

// The chat client window at (100, 100), 1100 x 750 unless told otherwise, on thread 7000;
// the daemon on thread 100.
struct CycleHarness {
  explicit CycleHarness(const std::vector<std::string>& whitelist, platform::sim::SimChatStyle style = {},
                        Rect window = {100, 100, 1200, 850});

  // The settings file as the panel writes it, with these members changed.
  void write_settings(const Settings& changes);
  // Captures and OCR passes take no virtual time, for tests of timing rules of their own.
  void without_work_costs();
  // One call of the cycle, as the main loop makes it.
  void cycle();
  // Run-log messages, timestamps removed; a message that began with a line break keeps it.
  std::vector<std::string> log_messages() const;
  // Messages that contain `needle`.
  std::size_t count_logged(const std::string& needle) const;
  // A posted click that landed on the session list (an unread switch or a re-targeting click).
  bool on_session_list(const platform::sim::SimPostedMouse& m) const {
    return m.message == platform::MouseMessage::left_up && m.x >= client.skin().px.sidebar_w &&
           m.x < client.skin().pane_left();
  }

  TempDir dir;
  platform::sim::SimDesktop desktop;
  platform::sim::SimChatClient client;
  CannedChatService service;
  platform::Platform os;
  platform::WindowHandle hwnd;
  testing::FakeOcrEngine ocr;
  SharedFiles files;
  RunLog log;
  DaemonContext ctx;
  Settings settings;
};

}  // namespace quelora::cycle_testing
