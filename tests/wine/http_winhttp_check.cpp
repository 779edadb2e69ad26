// The WinHTTP client against the mock chat service running on the Linux side
// (scripts/mock_chat_service.py), one plain and one self-signed HTTPS instance:
//
//   http_winhttp_check.exe http://127.0.0.1:PLAIN https://127.0.0.1:SECURE REFUSED_PORT
//
// Prints one line per check; the exit status counts the failures.
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "common/chat_completion.h"
#include "platform/win32/http_winhttp.h"
#include "platform/win32/wide_text.h"
#include "tests/wine/support/wine_check.h"

namespace {

using namespace quelora;
using namespace quelora::winetest;
using platform::HttpResponse;

constexpr const char* kKey = "sk-quelora-wine-8d2c61f0";

struct Timed {
  HttpResponse response;
  double seconds = 0.0;
};

// A short chat request to base + path under the client's own deadlines, or a shorter response
// deadline where the deadline is what a check shows (a busy machine must never cut off an
// answer the check expects).
Timed post(platform::win32::WinHttpClient& http, const std::string& url, std::optional<double> response_seconds = {}) {
  auto request = chat_request(url, kKey, "deepseek-chat", {{"user", "晚上吃饭吗"}});
  if (response_seconds) request.response_timeout_seconds = *response_seconds;
  const auto start = std::chrono::steady_clock::now();
  Timed timed{http.send(request), 0.0};
  timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return timed;
}

std::string describe(const Timed& t) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f s", t.seconds);
  std::string body = t.response.body.substr(0, 60);
  for (char& c : body) c = c == '\n' || c == '\r' ? ' ' : c;
  return "status " + std::to_string(t.response.status) + ", error \"" + t.response.error + "\", " + seconds +
         ", body " + body;
}

// A check of a failure mode, with the error and the time it took shown either way.
void check_failure(CheckLog& log, bool ok, const std::string& what, const Timed& t) {
  if (check(log, ok, what, describe(t))) std::printf("        %s\n", describe(t).c_str());
}

// The trickling server ends with a complete reply; a client that waited for it got it.
bool has_reply(const Timed& t) { return t.response.body.find("chatcmpl") != std::string::npos; }

bool key_hidden(const Timed& t) { return t.response.error.find(kKey) == std::string::npos; }

void check_answers(CheckLog& log, platform::win32::WinHttpClient& http, const std::string& plain) {
  const auto normal = post(http, plain + "/v1/chat/completions");
  const auto reply = parse_chat_response(normal.response.body);
  check(log,
        normal.response.ok() && normal.response.status == 200 && reply.content &&
            reply.content->find("晚上吃饭吗") != std::string::npos,
        "normal reply quotes the message", describe(normal));
  const auto think = post(http, plain + "/think/v1/chat/completions");
  const auto thought = parse_chat_response(think.response.body);
  check(log, think.response.status == 200 && thought.content && thought.content->starts_with("<think>"),
        "think reply arrives whole", describe(think));
  for (int status : {401, 429, 500}) {
    const auto t = post(http, plain + "/status-" + std::to_string(status) + "/chat/completions");
    check(log, t.response.ok() && t.response.status == status && t.response.body.find("error") != std::string::npos,
          "status " + std::to_string(status) + " with its body", describe(t));
  }
  for (const char* path : {"/invalid-json", "/no-choices"}) {
    const auto t = post(http, plain + path + "/chat/completions");
    check(log, t.response.ok() && t.response.status == 200 && !parse_chat_response(t.response.body).error.empty(),
          std::string(path) + " is a readable 200 that does not parse", describe(t));
  }
}

void check_failures(CheckLog& log, platform::win32::WinHttpClient& http, const std::string& plain,
                    const std::string& secure, const std::string& refused_port) {
  // The server takes 30 s against a 1.5 s deadline, so only the deadline can end these calls.
  const auto slow = post(http, plain + "/slow-30/chat/completions", 1.5);
  check_failure(log, !slow.response.error.empty() && key_hidden(slow), "a reply slower than the deadline fails", slow);
  // The trickle ends in a valid reply: only our own deadline turns it into an error.
  const auto trickle = post(http, plain + "/trickle-30/chat/completions", 1.5);
  check_failure(log, trickle.response.error == "no complete response within 1.5 s" && !has_reply(trickle),
                "blank-line trickle is cut off before the reply comes", trickle);
  const auto refused = post(http, "http://127.0.0.1:" + refused_port + "/v1/chat/completions");
  check_failure(log, !refused.response.error.empty() && refused.response.status == 0 && key_hidden(refused),
                "connection refused fails", refused);
  const auto tls = post(http, secure + "/v1/chat/completions");
  check_failure(log, !tls.response.error.empty() && tls.response.status == 0 && key_hidden(tls),
                "self-signed certificate is refused", tls);
  const auto invalid = post(http, "/chat/completions");
  check_failure(log, !invalid.response.error.empty(), "a URL without a host fails", invalid);
  const auto long_trickle = post(http, plain + "/trickle-40/chat/completions");
  check_failure(log, long_trickle.response.error == "no complete response within 12 s" && !has_reply(long_trickle),
                "default deadline cuts a 40 s trickle", long_trickle);
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc != 4) {
    std::fprintf(stderr, "usage: http_winhttp_check PLAIN_URL SECURE_URL REFUSED_PORT\n");
    LocalFree(argv);
    return 2;
  }
  const std::string plain = platform::win32::to_utf8(argv[1]);
  const std::string secure = platform::win32::to_utf8(argv[2]);
  const std::string refused_port = platform::win32::to_utf8(argv[3]);
  LocalFree(argv);
  platform::win32::WinHttpClient http;
  CheckLog log;
  check_answers(log, http, plain);
  check_failures(log, http, plain, secure, refused_port);
  return finish(log, "http_winhttp_check");
}
