// Built-in models linked in by the assembler (.incbin) from a file generated at configure time.
#include "daemon/ocr/ocr_models.h"

extern "C" {
// Each begin/end pair brackets one blob, and only the addresses matter. C linkage keeps the names
// unmangled, so they can match the assembler's labels.
extern const unsigned char quelora_det_model_begin[], quelora_det_model_end[];
extern const unsigned char quelora_cls_model_begin[], quelora_cls_model_end[];
extern const unsigned char quelora_rec_model_begin[], quelora_rec_model_end[];
extern const unsigned char quelora_dict_begin[], quelora_dict_end[];
}

namespace quelora {

namespace {

// The end symbol lies one past the last byte, so the difference is the size.
ModelBytes between(const unsigned char* begin, const unsigned char* end) {
  return ModelBytes{begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

OcrModelSet builtin_ocr_models() {
  // The dictionary view carries its own length, so the blob needs no terminating zero.
  return OcrModelSet{between(quelora_det_model_begin, quelora_det_model_end),
                     between(quelora_cls_model_begin, quelora_cls_model_end),
                     between(quelora_rec_model_begin, quelora_rec_model_end),
                     std::string_view(reinterpret_cast<const char*>(quelora_dict_begin),
                                      static_cast<std::size_t>(quelora_dict_end - quelora_dict_begin))};
}

}  // namespace quelora
