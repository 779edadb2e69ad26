// The only file of the engine that talks to Windows directly: LoadLibraryW for the runtime.
#include <windows.h>

#include "common/paths.h"
#include "daemon/ocr/ort_api.h"
#include "daemon/ocr/ort_runtime.h"

namespace quelora {

std::filesystem::path ort_library_name() { return "onnxruntime.dll"; }

const OrtApiBase* open_ort_api_base(const std::filesystem::path& library, std::string* error) {
  // The runtime imports the Visual C++ runtime DLLs; a missing one fails here too.
  HMODULE module = LoadLibraryExW(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    *error = "cannot load the ONNX Runtime library " + path_to_utf8(library) + " (error " +
             std::to_string(GetLastError()) +
             "; it needs the Microsoft Visual C++ 2015-2022 x64 runtime)";
    return nullptr;
  }
  using GetApiBase = const OrtApiBase*(ORT_API_CALL*)();
  auto get_api_base = reinterpret_cast<GetApiBase>(reinterpret_cast<void*>(GetProcAddress(module, "OrtGetApiBase")));
  if (get_api_base == nullptr) {
    *error = path_to_utf8(library) + " is not an ONNX Runtime library (no OrtGetApiBase)";
    FreeLibrary(module);
    return nullptr;
  }
  return get_api_base();
}

}  // namespace quelora
