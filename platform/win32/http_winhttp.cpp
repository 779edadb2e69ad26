/*
 * Sends one HTTP request per call over a WinHTTP session shared by the client's calls, and returns
 * either a response or an error text with a failure kind. Each send splits the URL, opens a
 * connection and a request, sets timeouts and starts a watchdog thread that closes the request
 * handle at the deadline. Once the request is sent, the deadline moves to the response timeout,
 * and the body is read in chunks against it. The watchdog must be disarmed before the handle is
 * closed, because its answer decides who closes it and whether the result counts as a timeout.
 */
#include "platform/win32/http_winhttp.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win32/wide_text.h"

namespace quelora::platform::win32 {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Closes the request handle when the deadline passes, which makes the blocked WinHTTP
// call on the caller's thread return with an error.
class RequestWatchdog {
 public:
  RequestWatchdog(HINTERNET request, SteadyClock::time_point deadline)
      : request_(request), deadline_(deadline), thread_([this] { watch(); }) {}
  // Joins the thread on early exits too; after an explicit disarm this does nothing more.
  ~RequestWatchdog() { disarm(); }
  RequestWatchdog(const RequestWatchdog&) = delete;
  RequestWatchdog& operator=(const RequestWatchdog&) = delete;

  void bring_forward(SteadyClock::time_point deadline) {
    {
      std::lock_guard lock(mutex_);
      // The deadline can only move earlier, so a later value leaves the present limit in force.
      if (deadline < deadline_) deadline_ = deadline;
    }
    // The waiting thread still sleeps towards the old deadline, so it is woken to wait again with
    // the new one.
    changed_.notify_one();
  }

  // Stops watching. True when the deadline had already passed and the request handle is
  // closed, so the caller must not close it again.
  bool disarm() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_one();
    // After the join nothing else touches fired_, so it can be read without the lock. The join
    // also waits for a handle close that is under way.
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!done_) {
      // A wait can end early through a notification or a spurious wake-up, or time out just as the
      // state changes. The handle is closed only if the time is really up by the current deadline
      // and nobody has disarmed.
      if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && !done_ &&
          SteadyClock::now() >= deadline_) {
        fired_ = true;
        // The lock is held during the close, so disarm cannot set done_ until the handle is gone
        // and fired_ says so.
        WinHttpCloseHandle(request_);
        return;
      }
    }
  }

  HINTERNET request_;
  std::mutex mutex_;
  std::condition_variable changed_;
  SteadyClock::time_point deadline_;
  bool done_ = false;
  bool fired_ = false;
  // Declared last so that the mutex, condition variable and flags exist before the thread starts
  // using them.
  std::thread thread_;
};

struct HandleCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct UrlParts {
  std::wstring host;
  std::wstring path;
  INTERNET_PORT port = 0;
  bool secure = false;
};

DWORD to_milliseconds(double seconds) { return static_cast<DWORD>(std::llround(seconds * 1000.0)); }

SteadyClock::duration to_duration(double seconds) {
  return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

// Trims the six decimals that to_string writes: 2.5 goes from "2.500000" to "2.5", and 30 from
// "30.000000" through "30." to "30".
std::string seconds_text(double seconds) {
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

// The usual failures by name, for systems whose WinHTTP carries no message texts.
const char* known_error(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:
      return "The operation timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "The server name could not be resolved";
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "A connection with the server could not be established";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "The connection with the server was reset";
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return "A TLS error occurred";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "The server certificate is not valid";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "The server response could not be parsed";
    default:
      return "WinHTTP error";
  }
}

std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  // WinHTTP's own messages live in winhttp.dll, so that module is searched as well as the system
  // table. Inserts are ignored because no arguments are supplied for them.
  const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                      FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD length =
      FormatMessageW(flags, GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? to_utf8(buffer, length) : known_error(code);
  // The system allocated the buffer; when the lookup failed it is still null, which LocalFree
  // accepts.
  LocalFree(buffer);
  // System messages end in a full stop and a line break, which would look wrong before the code
  // added in brackets.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text + " (" + std::to_string(code) + ")";
}

// Certificate problems count as tls together with failed handshakes, while codes not listed, such
// as a reset connection, become other.
TransportFailure failure_kind(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:
      return TransportFailure::timed_out;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return TransportFailure::no_connection;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return TransportFailure::tls;
    default:
      return TransportFailure::other;
  }
}

// Records the system's failure on the response and describes it.
std::string failed(HttpResponse& response, DWORD code) {
  response.failure = failure_kind(code);
  return error_text(code);
}

bool crack_url(const std::string& url, UrlParts& parts) {
  const std::wstring wide = to_wide(url);
  URL_COMPONENTS components{};
  components.dwStructSize = sizeof components;
  // A length of -1 with a null pointer asks for a pointer into the URL text itself. The parts are
  // therefore not terminated, must be copied by length, and are valid only while wide lives.
  components.dwHostNameLength = static_cast<DWORD>(-1);
  components.dwUrlPathLength = static_cast<DWORD>(-1);
  components.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (wide.empty() || !WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &components)) return false;
  parts.host.assign(components.lpszHostName, components.dwHostNameLength);
  parts.path.assign(components.lpszUrlPath, components.dwUrlPathLength);
  // The extra info is the query string and has to follow the path: "/a" and "?b=1" give "/a?b=1".
  parts.path.append(components.lpszExtraInfo, components.dwExtraInfoLength);
  parts.port = components.nPort;
  parts.secure = components.nScheme == INTERNET_SCHEME_HTTPS;
  return true;
}

std::wstring header_block(const HttpRequest& request) {
  std::string block;
  // Each header ends in CRLF; no headers give an empty block.
  for (const auto& [name, value] : request.headers) block += name + ": " + value + "\r\n";
  return to_wide(block);
}

void set_timeouts(HINTERNET request, const HttpRequest& call) {
  const int connect = static_cast<int>(to_milliseconds(call.connect_timeout_seconds));
  const int response = static_cast<int>(to_milliseconds(call.response_timeout_seconds));
  // The connect limit covers name resolution and connecting, each on its own, and the response
  // limit covers each send and receive. These apply per step, so the watchdog is what bounds the
  // whole exchange.
  WinHttpSetTimeouts(request, connect, connect, response, response);
  // Waiting for the response headers has a separate option, which WinHttpSetTimeouts does not
  // cover.
  DWORD receive_response = static_cast<DWORD>(response);
  WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &receive_response, sizeof receive_response);
}

bool read_status(HINTERNET request, HttpResponse& response) {
  DWORD status = 0;
  DWORD size = sizeof status;
  // The number flag makes WinHTTP deliver the status as a DWORD instead of text.
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return false;
  }
  response.status = static_cast<int>(status);
  return true;
}

// The Retry-After header's value, when the response has one.
void read_retry_after(HINTERNET request, HttpResponse& response) {
  // Room for 127 characters and a terminator; a longer value makes the query fail and leaves
  // retry_after unset.
  wchar_t value[128];
  DWORD size = sizeof value;
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_RETRY_AFTER, WINHTTP_HEADER_NAME_BY_INDEX, value, &size,
                          WINHTTP_NO_HEADER_INDEX)) {
    // On success the size is in bytes without the terminator, so "120" reports 6 and gives 3
    // characters.
    response.retry_after = to_utf8(value, size / sizeof(wchar_t));
  }
}

enum class Outcome { done, failed, late };

// Reads the body as it arrives without passing the deadline: each wait may last only for
// the time left, and a server that keeps sending is stopped between chunks (WinHTTP under
// Wine does not let the watchdog interrupt a read in progress).
Outcome read_body(HINTERNET request, std::string& body, SteadyClock::time_point deadline) {
  char buffer[8192];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) return Outcome::late;
    DWORD wait = static_cast<DWORD>(left);
    // The receive timeout shrinks on each round: with 60 s allowed and 45 s gone, the next wait
    // may last at most 15 s.
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &wait, sizeof wait);
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) return Outcome::failed;
    // Zero bytes available after a successful query means that the body is complete.
    if (available == 0) return Outcome::done;
    DWORD read = 0;
    // At most one buffer is taken per round, and what is left is reported again by the next query.
    if (!WinHttpReadData(request, buffer, std::min<DWORD>(available, sizeof buffer), &read)) return Outcome::failed;
    body.append(buffer, read);
  }
}

std::string late_text(const HttpRequest& call) {
  return "no complete response within " + seconds_text(call.response_timeout_seconds) + " s";
}

// Sends the request and reads the answer under the two deadlines. Returns "" or the failure.
std::string exchange(HINTERNET request, const HttpRequest& call, HttpResponse& response, RequestWatchdog& watchdog,
                     bool& sent) {
  const std::wstring headers = header_block(call);
  // A body in a GET request is ignored; its size is sent as 0.
  const bool with_body = call.method == HttpMethod::post;
  const auto body_size = with_body ? static_cast<DWORD>(call.body.size()) : 0;
  if (!WinHttpSendRequest(request, headers.c_str(), static_cast<DWORD>(headers.size()),
                          with_body ? const_cast<char*>(call.body.data()) : WINHTTP_NO_REQUEST_DATA, body_size,
                          body_size, 0)) {
    return failed(response, GetLastError());
  }
  // Connected and sent: from here the whole response has its own deadline.
  sent = true;
  // Counted from now, so time spent connecting does not reduce the response's share.
  const auto deadline = SteadyClock::now() + to_duration(call.response_timeout_seconds);
  watchdog.bring_forward(deadline);
  if (!WinHttpReceiveResponse(request, nullptr) || !read_status(request, response)) {
    return failed(response, GetLastError());
  }
  read_retry_after(request, response);
  // The body goes straight into the response, so the part that arrived before a failure or timeout
  // stays there.
  switch (read_body(request, response.body, deadline)) {
    case Outcome::done:
      return "";
    case Outcome::late:
      response.failure = TransportFailure::timed_out;
      return late_text(call);
    case Outcome::failed:
      break;
  }
  return failed(response, GetLastError());
}

}  // namespace

WinHttpClient::WinHttpClient() {
  // The session is opened once and reused by later sends; if both attempts fail it stays null and
  // send reports that.
  session_ = WinHttpOpen(L"Quelora/1.0", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                         WINHTTP_NO_PROXY_BYPASS, 0);
  // Systems older than Windows 8.1 know only the machine-wide proxy setting.
  if (!session_) {
    session_ = WinHttpOpen(L"Quelora/1.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, 0);
  }
}

WinHttpClient::~WinHttpClient() {
  if (session_) WinHttpCloseHandle(session_);
}

HttpResponse WinHttpClient::send(const HttpRequest& call) {
  HttpResponse response;
  UrlParts url;
  if (!session_) {
    response.error = "cannot start an HTTP session";
    response.failure = TransportFailure::other;
    return response;
  }
  if (!crack_url(call.url, url)) {
    response.error = "invalid URL";
    response.failure = TransportFailure::other;
    return response;
  }
  // Declared before the request so that it is closed after it, on every return path.
  const Handle connection(WinHttpConnect(session_, url.host.c_str(), url.port, 0));
  // Without a connection the request is null too, so both failures are handled by the one check
  // below.
  HINTERNET request = connection
                          ? WinHttpOpenRequest(connection.get(), call.method == HttpMethod::get ? L"GET" : L"POST",
                                               url.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                               WINHTTP_DEFAULT_ACCEPT_TYPES, url.secure ? WINHTTP_FLAG_SECURE : 0)
                          : nullptr;
  if (!request) {
    response.error = failed(response, GetLastError());
    return response;
  }
  set_timeouts(request, call);
  // The first deadline covers both phases: with 10 s to connect and 60 s to respond it is 70 s. If
  // sending finishes after 2 s, exchange brings it forward to 62 s.
  const double total = call.connect_timeout_seconds + call.response_timeout_seconds;
  RequestWatchdog watchdog(request, SteadyClock::now() + to_duration(total));
  bool sent = false;
  response.error = exchange(request, call, response, watchdog, sent);
  // When the watchdog fired, exchange saw only the error caused by the closed handle, so its text
  // and kind are replaced by a timeout. The sent flag tells which phase ran out of time.
  if (watchdog.disarm()) {
    response.error = sent ? late_text(call) : "request not sent within " + seconds_text(total) + " s";
    response.failure = TransportFailure::timed_out;
  } else {
    // The watchdog has stopped without closing the handle, so closing it falls to this call.
    WinHttpCloseHandle(request);
  }
  return response;
}

}  // namespace quelora::platform::win32
