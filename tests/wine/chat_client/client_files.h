// Whole-file reads and one-line appends for the test chat client's scenario, inbox and
// transcript (paths are Windows paths, text is UTF-8).
#pragma once

#include <optional>
#include <string>

namespace quelora::testclient {

std::optional<std::string> read_file(const std::wstring& path);

// Reads a file and deletes it, so that each drop-in is taken once; nullopt when absent.
std::optional<std::string> take_file(const std::wstring& path);

// Appends one line (LF-terminated); each call opens and closes the file.
void append_line(const std::wstring& path, const std::string& line);

}  // namespace quelora::testclient
