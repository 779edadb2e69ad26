// The bytes of the three PP-OCR networks and the recogniser's dictionary, from files or
// from the copies built into the executable.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quelora {

struct ModelBytes {
  const void* data = nullptr;
  std::size_t size = 0;
  bool empty() const { return size == 0; }
};

// Views; whoever filled it keeps the bytes alive until the engine is created.
// An empty classifier means "no direction classification".
struct OcrModelSet {
  ModelBytes det;
  ModelBytes cls;
  ModelBytes rec;
  std::string_view dictionary;
};

// Model files read from a folder; cls and the dictionary stay empty when their files are
// missing (the built-in dictionary then serves).
struct ModelFiles {
  std::vector<char> det, cls, rec;
  std::string dictionary;
  OcrModelSet view() const;
};

// Reads the files; returns an empty string on success, else what is missing or unreadable.
std::string read_model_files(const std::filesystem::path& dir, ModelFiles& files);

// The models built into this executable; all empty when the build had none to embed.
OcrModelSet builtin_ocr_models();

}  // namespace quelora
