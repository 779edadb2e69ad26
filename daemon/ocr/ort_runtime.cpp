#include "daemon/ocr/ort_runtime.h"

#include "common/paths.h"
#include "daemon/ocr/ort_api.h"

namespace quelora {

std::string load_ort_runtime(const std::filesystem::path& library) {
  std::string error;
  const OrtApiBase* base = open_ort_api_base(library, &error);
  if (base == nullptr) return error;
  const OrtApi* api = base->GetApi(ORT_API_VERSION);
  if (api == nullptr) {
    return "ONNX Runtime " + std::string(base->GetVersionString()) + " at " + path_to_utf8(library) +
           " is too old: API version " + std::to_string(ORT_API_VERSION) + " is needed";
  }
  Ort::InitApi(api);
  return {};
}

}  // namespace quelora
