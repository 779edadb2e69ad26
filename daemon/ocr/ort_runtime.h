// Loads the ONNX Runtime library at start-up, so that a missing or wrong runtime gives a
// clear message instead of the system loader's error box.
#pragma once

#include <filesystem>
#include <string>

struct OrtApiBase;

namespace quelora {

// File name of the runtime library beside the executable.
std::filesystem::path ort_library_name();

// Loads the library and hands its API to the C++ wrapper. Returns an empty string on
// success, otherwise what went wrong. The library stays loaded for the process lifetime:
// sessions created from it must never outlive it.
std::string load_ort_runtime(const std::filesystem::path& library);

// Opens a dynamic library and returns OrtGetApiBase from it, or null with *error set.
// Implemented once per platform.
const OrtApiBase* open_ort_api_base(const std::filesystem::path& library, std::string* error);

}  // namespace quelora
