// HTTP requests over libcurl: certificates verified against the system's store, proxies taken
// from the environment, and a hard deadline on the whole response.
#pragma once

#include "platform/platform.h"

namespace quelora::platform {

class CurlHttpClient final : public Http {
 public:
  CurlHttpClient();
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  // Never throws. A call lasts at most the connect time-out plus the response time-out,
  // however slowly the server sends.
  HttpResponse send(const HttpRequest& request) override;
};

}  // namespace quelora::platform
