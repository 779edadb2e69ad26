// Built-in models stored as RCDATA resources of the executable (see builtin_models.rc.in).
#include <windows.h>

#include "daemon/ocr/builtin_model_ids.h"
#include "daemon/ocr/ocr_models.h"

namespace quelora {

namespace {

// A resource that cannot be found or loaded comes back as an empty ModelBytes, not as an error.
// The locked memory belongs to the executable's module: it is not freed and stays valid while the
// module is loaded.
ModelBytes resource_bytes(int id) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) return {};
  return ModelBytes{LockResource(loaded), SizeofResource(module, found)};
}

}  // namespace

OcrModelSet builtin_ocr_models() {
  // Looked up once, as the view needs both its pointer and its size.
  const ModelBytes dictionary = resource_bytes(QUELORA_RC_DICTIONARY);
  return OcrModelSet{resource_bytes(QUELORA_RC_DET_MODEL), resource_bytes(QUELORA_RC_CLS_MODEL), resource_bytes(QUELORA_RC_REC_MODEL),
                     std::string_view(static_cast<const char*>(dictionary.data), dictionary.size)};
}

}  // namespace quelora
