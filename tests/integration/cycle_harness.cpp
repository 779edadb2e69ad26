/*
 * Wires a simulated desktop, chat client, chat service and OCR engine into a daemon context, so
 * that a test can run scan cycles and check what was requested, sent and logged. The service can
 * sign its reply with the contact and the text it answers; both are read back from the sent
 * message to show that a reply reached the right conversation. Between desktop and client sits a
 * layer that can drop keys, alter pictures or run a test's hook at a chosen moment. Settings reach
 * the daemon through a saved file, and the log is read back from disk.
 */
#include "tests/integration/cycle_harness.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "daemon/cycle/scan_cycle.h"
#include "daemon/ocr/window_layout.h"
#include "daemon/reading/chat_pane.h"

namespace quelora::cycle_testing {

namespace {

constexpr std::string_view kSignature = "回复给:";

// The contact named in the system message: "…与好友【{sender}】聊天…".
std::string sender_in(const platform::HttpRequest& request) {
  const std::string system = nlohmann::json::parse(request.body)["messages"][0]["content"];
  const std::string open = "好友【";
  const std::size_t start = system.find(open);
  if (start == std::string::npos) return {};
  const std::size_t from = start + open.size();
  // The search starts behind the opening mark, so a closing bracket earlier in the prompt cannot
  // end the name.
  return system.substr(from, system.find("】", from) - from);
}

// The last user message: the text the reply answers.
std::string answered_in(const platform::HttpRequest& request) {
  const nlohmann::json messages = nlohmann::json::parse(request.body)["messages"];
  return messages.back()["content"];
}

constexpr std::uint8_t kVkReturn = 13;
constexpr std::uint8_t kVkV = 86;

}  // namespace

// The request is recorded before anything can fail, so tests also count the ones that throw. The
// hook runs next, while the daemon is still waiting, and can change the conversation or this
// service's own answer in the middle of a request.
platform::HttpResponse CannedChatService::send(const platform::HttpRequest& request) {
  requests.push_back(request);
  if (during_request) during_request();
  if (throws) throw std::runtime_error("the request broke");
  platform::HttpResponse response{status, "", ""};
  response.retry_after = retry_after;
  // A raw body replaces the JSON built below, but the status and retry_after set above still go
  // with it.
  if (raw_body) {
    response.body = *raw_body;
    return response;
  }
  // A signed reply to 张三 about 你好 reads "回复给:张三|你好".
  const std::string content =
      sign_with_contact ? std::string(kSignature) + sender_in(request) + "|" + answered_in(request) : reply;
  // The extra pair of braces makes "choices" an array holding one object, so the text sits at
  // choices[0].message.content.
  const nlohmann::json body = {{"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}};
  response.body = body.dump();
  return response;
}

std::string signed_contact(const std::string& sent_text) {
  const std::size_t at = sent_text.find(kSignature);
  if (at == std::string::npos) return {};
  const std::size_t from = at + kSignature.size();
  return sent_text.substr(from, sent_text.find('|', from) - from);
}

// Splits at the first bar, so further bars in the answered text stay part of it. Unsigned text
// gives an empty string.
std::string signed_text(const std::string& sent_text) {
  if (sent_text.find(kSignature) == std::string::npos) return {};
  const std::size_t bar = sent_text.find('|');
  return bar == std::string::npos ? std::string() : sent_text.substr(bar + 1);
}

Image DeskClient::paint(int width, int height) const {
  Image image = client_.paint(width, height);
  if (greenless_left_ > 0) {
    --greenless_left_;
    // Copying red over green takes the green out of the whole picture, bubbles included, for as
    // many paints as the counter holds.
    for (std::size_t i = 0; i < image.rgb.size(); i += 3) image.rgb[i + 1] = image.rgb[i];
  }
  // The picture is already finished, so what the hook changes shows only in the next one. The
  // exchange clears the hook before it runs: it fires once and may set a successor.
  if (after_paint) std::exchange(after_paint, nullptr)();
  return image;
}

void DeskClient::click(int x, int y, int width, int height) {
  client_.click(x, y, width, height);
  // Unlike the paint and paste hooks this one is not cleared, so it runs on every click, after the
  // client has dealt with it.
  if (after_click) after_click(client_.input_focused());
}

void DeskClient::key_down(std::uint8_t key, bool ctrl, const std::optional<std::string>& clip) {
  // Checked first, so that the owner's Enter does not use up a loss meant for the daemon's.
  if (key == kVkReturn && owner_enters > 0) {  // the owner's: never lost, never hides a bubble
    --owner_enters;
    client_.key_down(key, ctrl, clip);
    if (clock != nullptr) enter_times.push_back(clock->now());
    return;
  }
  // A lost paste returns before the hook below, which therefore waits for the first paste that
  // arrives. A lost Enter likewise leaves no time in enter_times.
  if (key == kVkV && ctrl && lose_pastes > 0) {
    --lose_pastes;
    return;
  }
  if (key == kVkReturn && lose_enters > 0) {
    --lose_enters;
    return;
  }
  client_.key_down(key, ctrl, clip);
  if (key == kVkV && ctrl && after_paste) std::exchange(after_paste, nullptr)();
  if (key != kVkReturn) return;
  greenless_left_ = greenless_paints_after_enter;
  if (clock != nullptr) enter_times.push_back(clock->now());
}

// Members are initialised in the order the class declares them, and later ones use earlier ones:
// the log needs the files' paths, the context needs os, ocr, log and files. Keep the declarations
// in that order.
CycleHarness::CycleHarness(const std::vector<std::string>& whitelist, platform::sim::SimChatStyle style,
                           Rect window)
    : client(style),
      os(desktop.platform(service)),
      hwnd(desktop.add_chat_client(client, 3, window)),
      ocr(desktop, hwnd),
      files(shared_files_in(dir.path())),
      log(files.run_log, desktop.clock),
      ctx{os, ocr, log, files, {}},
      settings(panel_default_settings()) {
  // The regions the daemon cuts out are found in the client's picture; the simulated client
  // draws them in the same place whatever it shows.
  ocr.set_crop_rule([this](int w, int h) { return chat_crop_box(w, h, measure_wechat_layout(client.paint(w, h))); });
  // Both rules measure at the size they are given, so they still fit after a resize. They hold
  // `this`, so the harness must not move while the OCR engine can call them.
  ocr.set_strip_rule([this](int w, int h) { return title_strip(measure_wechat_layout(client.paint(w, h))); });
  settings["whitelist"] = whitelist;
  settings["openai_api"]["api_key"] = "sk-test";
  settings["openai_api"]["api_base"] = "https://chat.example.test/v1";
  write_settings(Settings::object());
}

void CycleHarness::write_settings(const Settings& changes) {
  // Replaces whole top-level keys: a change to one field of "openai_api" must bring the object's
  // other fields along. Changes add up over calls, since they stay in `settings`.
  for (auto it = changes.begin(); it != changes.end(); ++it) settings[it.key()] = it.value();
  const std::string error = save_panel_config(files.settings, settings, desktop.protect);
  if (!error.empty()) throw std::runtime_error("settings not written: " + error);
}

void CycleHarness::without_work_costs() {
  ocr.set_costs({0.0, 0.0, 0.0});
  desktop.set_capture_seconds(0.0);
}

void CycleHarness::cycle() { scan_and_reply_wechat(ctx, hwnd); }

std::vector<std::string> CycleHarness::log_messages() const {
  // Binary mode keeps the "\r\n" endings that the splitting below relies on.
  std::ifstream in(files.run_log, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Entries start with "[YYYY-MM-DD HH:MM:SS] "; the text up to the next entry is the message.
  const std::string all = text.str();
  std::vector<std::string> messages;
  std::size_t pos = 0;
  const auto is_entry_start = [&](std::size_t at) {
    // The stamp with its trailing space is 22 characters, with the first dash at 5 and the closing
    // bracket at 20.
    return at + 22 <= all.size() && all[at] == '[' && all[at + 5] == '-' && all[at + 20] == ']';
  };
  while (pos < all.size()) {
    // A stamp starts a new entry only right after a line break, so one quoted within a line does
    // not split its message, and lines without a stamp stay with the entry above them. The log
    // must itself begin with a stamp, as 22 characters are cut from each entry unchecked.
    std::size_t next = pos + 1;
    while (next < all.size() && !(all[next - 1] == '\n' && is_entry_start(next))) ++next;
    std::string entry = all.substr(pos + 22, next - pos - 22);
    if (entry.ends_with("\r\n")) entry.resize(entry.size() - 2);
    std::string message;
    for (std::size_t i = 0; i < entry.size(); ++i) {
      if (entry.compare(i, 2, "\r\n") == 0) {
        message += '\n';
        ++i;
      } else {
        message += entry[i];
      }
    }
    messages.push_back(message);
    pos = next;
  }
  return messages;
}

std::size_t CycleHarness::count_logged(const std::string& needle) const {
  std::size_t count = 0;
  // Counts messages, not occurrences: a message that holds the text twice adds one.
  for (const std::string& message : log_messages()) count += message.find(needle) != std::string::npos;
  return count;
}

}  // namespace quelora::cycle_testing
