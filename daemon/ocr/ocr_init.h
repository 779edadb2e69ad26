// Creation of the daemon's single OCR engine at start-up.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "daemon/ocr/ocr_line.h"

namespace quelora {

inline constexpr const char* kDetModelFile = "ch_PP-OCRv4_det_infer.onnx";
inline constexpr const char* kClsModelFile = "ch_ppocr_mobile_v2.0_cls_infer.onnx";
inline constexpr const char* kRecModelFile = "ch_PP-OCRv4_rec_infer.onnx";
inline constexpr const char* kDictFile = "ppocr_keys_v1.txt";

// Line crops whose texts and directions the daemon's engine keeps: a few screens' worth.
inline constexpr std::size_t kDaemonRememberedLines = 512;

// Either an engine, or why none could be created (then the daemon cannot run).
struct OcrInitResult {
  std::unique_ptr<OcrEngine> engine;
  std::string error;
};

// The daemon's engine: models from models_dir_in(base_dir), the ONNX Runtime library from
// base_dir itself, remembering the texts and directions of kDaemonRememberedLines line
// crops. Never throws: every failure comes back as the error.
OcrInitResult init_ocr(const std::filesystem::path& base_dir);

// "models" in base_dir if it exists, else "_internal/models" there.
std::filesystem::path models_dir_in(const std::filesystem::path& base_dir);

// Loads the runtime library, then the model files of models_dir when detection and
// recognition are both there; otherwise, or when they cannot be used, the built-in models.
// `remembered_lines`: see PpOcrEngine (0 reads every line afresh).
OcrInitResult create_ocr_engine(const std::filesystem::path& models_dir, const std::filesystem::path& runtime_library,
                                std::size_t remembered_lines = 0);

}  // namespace quelora
