// Stand-ins for a daemon context whose test never reaches the chat service or reads text:
// the service is offline and the engine sees nothing.
#pragma once

#include <vector>

#include "daemon/ocr/ocr_line.h"
#include "platform/platform.h"

namespace quelora {

class NoHttp final : public platform::Http {
 public:
  platform::HttpResponse send(const platform::HttpRequest&) override { return {0, "", "offline"}; }
};

class NoOcr final : public OcrEngine {
 public:
  std::vector<OcrLine> recognize(const Image&, double) override { return {}; }
};

}  // namespace quelora
