// A whole daemon on the simulated desktop: the sim chat client, the fake OCR engine, a
// canned chat-completions service, an ordinary settings file and the run log, in virtual
// time. Shared by the cycle scenario tests.
#pragma once

#include <cstdint>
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
  bool sign_with_contact = false;
  // The request throws, as a platform call that breaks would.
  bool throws = false;
  std::vector<platform::HttpRequest> requests;

  platform::HttpResponse post(const platform::HttpRequest& request) override;
};

// The contact a signed reply was meant for; "" when the text is not a signed reply.
std::string signed_contact(const std::string& sent_text);

// The chat client window at (100, 100), 1100 x 750, on thread 7000; the daemon on thread 100.
struct CycleHarness {
  explicit CycleHarness(const std::vector<std::string>& whitelist, platform::sim::SimChatStyle style = {});

  // The settings file as the panel writes it, with these members changed.
  void write_settings(const Settings& changes);
  // One call of the cycle, as the main loop makes it.
  void cycle();
  // Run-log messages, timestamps removed; a message that began with a line break keeps it.
  std::vector<std::string> log_messages() const;
  // Messages that contain `needle`.
  std::size_t count_logged(const std::string& needle) const;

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
