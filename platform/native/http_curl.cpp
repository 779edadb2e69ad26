#include "platform/native/http_curl.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include <curl/curl.h>

namespace quelora::platform {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// The response deadline starts once the connection is ready for the request; curl's own
// time-outs only know "connect" and "everything".
struct ResponseDeadline {
  CURL* easy = nullptr;
  SteadyClock::time_point started;
  curl_off_t response_limit_us = 0;
  bool expired = false;
};

int check_response_deadline(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& deadline = *static_cast<ResponseDeadline*>(user);
  curl_off_t connected_at_us = 0;
  if (curl_easy_getinfo(deadline.easy, CURLINFO_PRETRANSFER_TIME_T, &connected_at_us) != CURLE_OK ||
      connected_at_us <= 0) {
    return 0;
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - deadline.started);
  deadline.expired = elapsed.count() - connected_at_us > deadline.response_limit_us;
  return deadline.expired ? 1 : 0;
}

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

long to_milliseconds(double seconds) { return static_cast<long>(std::llround(seconds * 1000.0)); }

std::string seconds_text(double seconds) {
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

HeaderList header_list(const HttpRequest& request) {
  curl_slist* list = nullptr;
  for (const auto& [name, value] : request.headers) list = curl_slist_append(list, (name + ": " + value).c_str());
  // No "Expect: 100-continue" round trip before larger bodies.
  list = curl_slist_append(list, "Expect:");
  return HeaderList(list);
}

void set_options(CURL* easy, const HttpRequest& request, curl_slist* headers, std::string& body, char* error_buffer,
                 ResponseDeadline& deadline) {
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, to_milliseconds(request.connect_timeout_seconds));
  // Backstop for the whole call; the progress check below holds the response to its own limit.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                   to_milliseconds(request.connect_timeout_seconds + request.response_timeout_seconds));
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, check_response_deadline);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &deadline);
}

std::string failure_text(CURLcode code, const char* error_buffer, const ResponseDeadline& deadline,
                         const HttpRequest& request) {
  if (code == CURLE_ABORTED_BY_CALLBACK && deadline.expired) {
    return "no complete response within " + seconds_text(request.response_timeout_seconds) + " s";
  }
  return error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
}

}  // namespace

CurlHttpClient::CurlHttpClient() { curl_global_init(CURL_GLOBAL_DEFAULT); }

CurlHttpClient::~CurlHttpClient() { curl_global_cleanup(); }

HttpResponse CurlHttpClient::post(const HttpRequest& request) {
  HttpResponse response;
  const EasyHandle easy(curl_easy_init());
  const HeaderList headers = header_list(request);
  if (!easy || !headers) {
    response.error = "cannot start an HTTP request";
    return response;
  }
  char error_buffer[CURL_ERROR_SIZE] = {};
  ResponseDeadline deadline{easy.get(), SteadyClock::now(),
                            static_cast<curl_off_t>(std::llround(request.response_timeout_seconds * 1e6)), false};
  set_options(easy.get(), request, headers.get(), response.body, error_buffer, deadline);
  const CURLcode code = curl_easy_perform(easy.get());
  long status = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  if (code != CURLE_OK) response.error = failure_text(code, error_buffer, deadline, request);
  return response;
}

}  // namespace quelora::platform
