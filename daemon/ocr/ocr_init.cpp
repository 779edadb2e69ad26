#include "daemon/ocr/ocr_init.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

#include "daemon/ocr/ocr_models.h"
#include "daemon/ocr/ort_runtime.h"
#include "daemon/ocr/ppocr_engine.h"

namespace quelora {

namespace {

bool file_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Null, with the reason in *error, when the networks cannot be created.
std::unique_ptr<OcrEngine> try_create(const OcrModelSet& models, std::size_t remembered_lines, std::string* error) {
  if (models.det.empty() || models.rec.empty() || models.dictionary.empty()) {
    *error = "the detection or recognition model or the dictionary is missing";
    return nullptr;
  }
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // The runtime, OpenCV and the allocator each throw their own kinds; any of them means no
  // engine from these models, never an escaped exception.
  try {
    return std::make_unique<PpOcrEngine>(models, threads, remembered_lines);
  } catch (const std::exception& e) {
    *error = e.what();
  } catch (...) {
    *error = "unknown failure";
  }
  return nullptr;
}

}  // namespace

std::filesystem::path models_dir_in(const std::filesystem::path& base_dir) {
  std::error_code ec;
  const std::filesystem::path beside = base_dir / "models";
  return std::filesystem::exists(beside, ec) ? beside : base_dir / "_internal" / "models";
}

OcrInitResult init_ocr(const std::filesystem::path& base_dir) {
  OcrInitResult result;
  try {
    return create_ocr_engine(models_dir_in(base_dir), base_dir / ort_library_name(), kDaemonRememberedLines);
  } catch (const std::exception& e) {
    result.error = std::string("cannot create the OCR engine: ") + e.what();
  } catch (...) {
    result.error = "cannot create the OCR engine: unknown failure";
  }
  return result;
}

OcrInitResult create_ocr_engine(const std::filesystem::path& dir, const std::filesystem::path& runtime_library,
                                std::size_t remembered_lines) {
  OcrInitResult result;
  result.error = load_ort_runtime(runtime_library);
  if (!result.error.empty()) return result;
  const OcrModelSet builtin = builtin_ocr_models();
  if (file_exists(dir / kDetModelFile) && file_exists(dir / kRecModelFile)) {
    // Model files that cannot be used fall back to the built-in models without a word.
    ModelFiles files;
    std::string ignored;
    if (read_model_files(dir, files).empty()) {
      OcrModelSet models = files.view();
      if (models.dictionary.empty()) models.dictionary = builtin.dictionary;
      result.engine = try_create(models, remembered_lines, &ignored);
      if (result.engine) return result;
    }
  }
  std::string why;
  result.engine = try_create(builtin, remembered_lines, &why);
  result.error = result.engine ? "" : "cannot create the OCR engine from its built-in models: " + why;
  return result;
}

}  // namespace quelora
