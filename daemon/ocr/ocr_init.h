// Creation of the daemon's single OCR engine at start-up.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "daemon/ocr/ocr_line.h"

namespace quelora {

inline constexpr const char* kDetModelFile = "ch_PP-OCRv4_det_infer.onnx";
inline constexpr const char* kClsModelFile = "ch_ppocr_mobile_v2.0_cls_infer.onnx";
inline constexpr const char* kRecModelFile = "ch_PP-OCRv4_rec_infer.onnx";
inline constexpr const char* kDictFile = "ppocr_keys_v1.txt";

// Either an engine, or why none could be created (then the daemon cannot run).
struct OcrInitResult {
  std::unique_ptr<OcrEngine> engine;
  std::string error;
};

// "models" in base_dir, else "_internal/models"; the model files there when detection and
// recognition are both present, otherwise (or when they fail) the built-in models.
// The ONNX Runtime library is loaded from base_dir.
OcrInitResult init_ocr(const std::filesystem::path& base_dir);
OcrInitResult init_ocr(const std::filesystem::path& base_dir, const std::filesystem::path& runtime_library);

// The models folder init_ocr looks in.
std::filesystem::path models_dir_in(const std::filesystem::path& base_dir);

}  // namespace quelora
