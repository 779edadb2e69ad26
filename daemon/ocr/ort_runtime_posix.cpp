#include <dlfcn.h>

#include "common/paths.h"
#include "daemon/ocr/ort_api.h"
#include "daemon/ocr/ort_runtime.h"

namespace quelora {

std::filesystem::path ort_library_name() { return "libonnxruntime.so.1"; }

const OrtApiBase* open_ort_api_base(const std::filesystem::path& library, std::string* error) {
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    *error = "cannot load the ONNX Runtime library " + path_to_utf8(library) + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  using GetApiBase = const OrtApiBase* (*)();
  auto get_api_base = reinterpret_cast<GetApiBase>(dlsym(handle, "OrtGetApiBase"));
  if (get_api_base == nullptr) {
    *error = path_to_utf8(library) + " is not an ONNX Runtime library (no OrtGetApiBase)";
    dlclose(handle);
    return nullptr;
  }
  return get_api_base();
}

}  // namespace quelora
