// quelora_inspect <screenshot> [models_dir] [settings_file]: prints what the daemon sees in a
// screenshot and what it derives from it ("" as models_dir for the default).
#include <cstdio>
#include <iostream>

#include "common/paths.h"
#include "daemon/ocr/ocr_init.h"
#include "daemon/ocr/ort_runtime.h"
#include "platform/executable_dir.h"
#include "tools/inspect/inspect_report.h"
#include "tools/inspect/reading_report.h"
#include "tools/inspect/screenshot_file.h"

namespace {

int fail(const std::string& message) {
  // Errors go to stderr, so stdout carries nothing but the JSON report.
  std::cerr << "quelora_inspect: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quelora;
  if (argc < 2 || argc > 4) return fail("usage: quelora_inspect <screenshot> [models_dir] [settings_file]");
  Image frame;
  if (std::string error = load_screenshot(path_from_utf8(argv[1]), frame); !error.empty()) return fail(error);
  const std::filesystem::path base = platform::executable_dir();
  // An empty second argument selects the default folder, which lets a settings file be given
  // without naming a models folder.
  const std::filesystem::path models = argc >= 3 && *argv[2] ? path_from_utf8(argv[2]) : models_dir_in(base);
  OcrInitResult ocr = create_ocr_engine(models, base / ort_library_name());
  // A missing engine is the sign of failure, and the reason is then in ocr.error.
  if (!ocr.engine) return fail(ocr.error);
  nlohmann::ordered_json report = inspect_report(*ocr.engine, frame);
  // The right side of an assignment is evaluated first in C++17, so reading_report gets the report
  // before the "reading" key is added to it.
  report["reading"] = reading_report(frame, report, inspect_settings(argc == 4 ? path_from_utf8(argv[3]) : ""));
  std::cout << report.dump(2) << "\n";
  return 0;
}
