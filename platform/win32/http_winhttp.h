// HTTP requests over WinHTTP: the system's proxy settings and certificate store, and a hard
// deadline of our own, since WinHTTP bounds single waits but not a whole response.
#pragma once

#include "platform/platform.h"

namespace quelora::platform::win32 {

class WinHttpClient final : public Http {
 public:
  WinHttpClient();
  ~WinHttpClient() override;
  WinHttpClient(const WinHttpClient&) = delete;
  WinHttpClient& operator=(const WinHttpClient&) = delete;

  // Never throws. A call lasts at most the connect time-out plus the response time-out,
  // however slowly the server sends.
  HttpResponse send(const HttpRequest& request) override;

 private:
  void* session_ = nullptr;  // the WinHTTP session handle
};

}  // namespace quelora::platform::win32
