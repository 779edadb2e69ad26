#include "daemon/ocr/ocr_models.h"

#include <fstream>
#include <iterator>

#include "common/paths.h"
#include "daemon/ocr/ocr_init.h"

namespace quelora {

namespace {

ModelBytes bytes_of(const std::vector<char>& data) { return ModelBytes{data.data(), data.size()}; }

bool read_whole_file(const std::filesystem::path& path, std::vector<char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && !out.empty();
}

}  // namespace

OcrModelSet ModelFiles::view() const {
  return OcrModelSet{bytes_of(det), bytes_of(cls), bytes_of(rec), dictionary};
}

std::string read_model_files(const std::filesystem::path& dir, ModelFiles& files) {
  for (const auto& [name, out] : {std::pair{kDetModelFile, &files.det}, std::pair{kRecModelFile, &files.rec}}) {
    if (!read_whole_file(dir / name, *out)) return "cannot read " + path_to_utf8(dir / name);
  }
  if (!read_whole_file(dir / kClsModelFile, files.cls)) files.cls.clear();
  std::vector<char> dictionary;
  if (read_whole_file(dir / kDictFile, dictionary)) files.dictionary.assign(dictionary.begin(), dictionary.end());
  return {};
}

}  // namespace quelora
