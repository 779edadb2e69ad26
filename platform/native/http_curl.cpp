/*
 * Sends one HTTP request per call and turns the outcome into an HttpResponse. send builds a fresh
 * easy handle and header list, set_options points curl at the request and at the response's
 * fields, and run_transfer drives the exchange while callbacks fill in body and Retry-After. Two
 * limits apply: curl's own time-outs, and a response deadline counted from the moment the
 * connection is ready. Afterwards the status is read and a failure is given a text and a kind.
 */
#include "platform/native/http_curl.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include <curl/curl.h>

namespace quelora::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How often a running transfer is checked against the response deadline.
constexpr int kDeadlineCheckMs = 50;

// These deleters let unique_ptr release curl's handles on every return path.
struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// Called repeatedly as data arrives, so it appends. Returning anything but the full byte count
// would make curl abort the transfer.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Keeps the Retry-After header's value from the header lines curl hands over one by one.
std::size_t read_header(char* data, std::size_t size, std::size_t count, void* user) {
  // The line is not null-terminated, so its length must come from the arguments.
  const std::string_view line(data, size * count);
  constexpr std::string_view kName = "retry-after:";
  if (line.size() >= kName.size()) {
    bool named = true;
    for (std::size_t i = 0; i < kName.size() && named; ++i) {
      // Header names ignore case, so the line is lowered to match kName: "Retry-After: 120\r\n"
      // yields "120".
      named = std::tolower(static_cast<unsigned char>(line[i])) == kName[i];
    }
    if (named) {
      std::string value(line.substr(kName.size()));
      value.erase(0, value.find_first_not_of(" \t"));
      // For a value of nothing but line ends the search gives npos, and npos + 1 is 0, so the
      // whole string is erased.
      value.erase(value.find_last_not_of(" \t\r\n") + 1);
      *static_cast<std::string*>(user) = value;
    }
  }
  return size * count;
}

// Rounds to the nearest millisecond; cutting could lose one when the product lands just below a
// whole number.
long to_milliseconds(double seconds) { return static_cast<long>(std::llround(seconds * 1000.0)); }

// Trims to_string's six decimals: 2.5 goes from "2.500000" to "2.5", and 30 from "30.000000" by
// way of "30." to "30". The point stops the trimming before it reaches the zero of 30.
std::string seconds_text(double seconds) {
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

HeaderList header_list(const HttpRequest& request) {
  curl_slist* list = nullptr;
  // curl_slist_append copies the string, so the temporary may go.
  for (const auto& [name, value] : request.headers) list = curl_slist_append(list, (name + ": " + value).c_str());
  // No "Expect: 100-continue" round trip before larger bodies.
  list = curl_slist_append(list, "Expect:");
  return HeaderList(list);
}

// curl stores the pointers to body, header list, response fields and error buffer without copying
// what they point to. All of these must outlive the transfer, as they do in send.
void set_options(CURL* easy, const HttpRequest& request, curl_slist* headers, HttpResponse& response,
                 char* error_buffer) {
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  // Any other scheme in the URL is refused.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  if (request.method == HttpMethod::get) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    // The explicit size lets a body contain zero bytes.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, read_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &response.retry_after);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
  // Keeps curl from using signals for time-outs, which would not suit a program with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 demands that the certificate match the host name, on top of the chain check above.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, to_milliseconds(request.connect_timeout_seconds));
  // Backstop for the whole call; the transfer loop holds the response to its own limit.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                   to_milliseconds(request.connect_timeout_seconds + request.response_timeout_seconds));
}

// The response deadline starts once the connection is ready for the request; curl's own
// time-outs only know "connect" and "everything".
bool response_overdue(CURL* easy, SteadyClock::time_point started, double response_seconds) {
  // This time stays 0 until the connection is ready, and until then the connect time-out governs.
  // With a connection ready at 0.2 s and a 5 s limit, the response is overdue after 5.2 s.
  curl_off_t connected_at_us = 0;
  if (curl_easy_getinfo(easy, CURLINFO_PRETRANSFER_TIME_T, &connected_at_us) != CURLE_OK || connected_at_us <= 0) {
    return false;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - started).count();
  return static_cast<double>(elapsed - connected_at_us) > response_seconds * 1e6;
}

// overdue is kept apart from code because curl knows nothing of this deadline, and code can still
// be CURLE_OK when it passes.
struct TransferResult {
  CURLcode code = CURLE_OK;
  bool overdue = false;
};

// Runs the transfer to its end, or stops it once the response is overdue.
TransferResult run_transfer(CURL* easy, double response_seconds) {
  // The multi interface returns control between steps, which gives the loop its chance to check
  // the deadline.
  TransferResult result;
  const MultiHandle multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return {CURLE_FAILED_INIT, false};
  const auto started = SteadyClock::now();
  for (int running = 1; running > 0;) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result.code = CURLE_RECV_ERROR;
      break;
    }
    // A transfer that has just finished has running at 0 and is not called overdue.
    if (running > 0 && response_overdue(easy, started, response_seconds)) {
      result.overdue = true;
      break;
    }
    // Sleeps until the socket has work or the interval ends, so a silent server is noticed about
    // 50 ms late at most.
    if (running > 0) curl_multi_poll(multi.get(), nullptr, 0, kDeadlineCheckMs, nullptr);
  }
  int queued = 0;
  // A finished transfer's result arrives only through this queue. After an early stop there is
  // normally no such message, and code keeps its value.
  while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
    if (message->msg == CURLMSG_DONE) result.code = message->data.result;
  }
  // The easy handle must leave the multi handle before either is cleaned up.
  curl_multi_remove_handle(multi.get(), easy);
  return result;
}

TransportFailure failure_kind(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return TransportFailure::timed_out;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return TransportFailure::no_connection;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_USE_SSL_FAILED:
      return TransportFailure::tls;
    default:
      return TransportFailure::other;
  }
}

}  // namespace

// curl counts global initialisations, so each client's cleanup balances its own; the deleted copy
// operations keep that pairing intact.
CurlHttpClient::CurlHttpClient() { curl_global_init(CURL_GLOBAL_DEFAULT); }

CurlHttpClient::~CurlHttpClient() { curl_global_cleanup(); }

// An HTTP error such as 404 is not a transport failure: status is set and error stays empty. After
// a failed transfer, body may hold a partial answer.
HttpResponse CurlHttpClient::send(const HttpRequest& request) {
  HttpResponse response;
  const EasyHandle easy(curl_easy_init());
  const HeaderList headers = header_list(request);
  if (!easy || !headers) {
    response.error = "cannot start an HTTP request";
    response.failure = TransportFailure::other;
    return response;
  }
  // Zeroed so that an empty text later means curl wrote no detail, and the general message for the
  // code is used.
  char error_buffer[CURL_ERROR_SIZE] = {};
  set_options(easy.get(), request, headers.get(), response, error_buffer);
  const TransferResult transfer = run_transfer(easy.get(), request.response_timeout_seconds);
  long status = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  // Tested first, since an overdue transfer would otherwise pass for a success.
  if (transfer.overdue) {
    response.error = "no complete response within " + seconds_text(request.response_timeout_seconds) + " s";
    response.failure = TransportFailure::timed_out;
  } else if (transfer.code != CURLE_OK) {
    response.error = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(transfer.code);
    response.failure = failure_kind(transfer.code);
  }
  return response;
}

}  // namespace quelora::platform
