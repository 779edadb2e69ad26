// Plain checks for the Windows-side test programs (GoogleTest is not built for mingw):
// each check prints one line, and the program's exit status counts the failures.
#pragma once

#include <cstdio>
#include <string>

namespace quelora::winetest {

struct CheckLog {
  int passed = 0;
  int failed = 0;
};

inline bool check(CheckLog& log, bool ok, const std::string& what, const std::string& detail = "") {
  if (ok) {
    ++log.passed;
    std::printf("ok    %s\n", what.c_str());
  } else {
    ++log.failed;
    std::printf("FAIL  %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  }
  std::fflush(stdout);
  return ok;
}

inline int finish(const CheckLog& log, const char* program) {
  std::printf("%s: %d passed, %d failed\n", program, log.passed, log.failed);
  return log.failed == 0 ? 0 : 1;
}

}  // namespace quelora::winetest
