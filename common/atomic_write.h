// Writing a shared file so that a reader never meets half of it.
#pragma once

#include <filesystem>
#include <string>

namespace quelora {

// Writes beside the target and replaces it in one step; throws std::runtime_error on failure.
void write_file_replacing(const std::filesystem::path& file, const std::string& text);

}  // namespace quelora
