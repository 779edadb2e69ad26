// The three shared files on real Windows file semantics: the settings file (key protection,
// replacement in one step while others read, read-only refusal), the run log and the PID file.
//
//   shared_files_test.exe                       runs the checks
//   shared_files_test.exe --read-loop FILE N    (child mode) reads FILE N times with the
//                                               daemon's reader; exit status = failed reads
#include <windows.h>
#include <wincrypt.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/base64.h"
#include "common/paths.h"
#include "common/settings.h"
#include "daemon/core/run_log.h"
#include "platform/portable/system_clock.h"
#include "platform/shared_file.h"
#include "platform/win32/protect.h"
#include "platform/win32/wide_text.h"
#include "tests/wine/support/wine_check.h"
#include "tests/wine/support/wine_support.h"

namespace {

using namespace quelora;
using namespace quelora::winetest;
using platform::win32::Win32Protect;

// Key that proves a read got the saved file: check_replace_while_reading stores it and
// count_failed_reads looks for it.
constexpr const char* kMarker = "marker";

std::filesystem::path scratch() { return std::filesystem::path(scratch_dir(L"shared_files_test")); }

// Decodes a stored key value without the project's own reader.
std::string unprotect_directly(const std::string& stored) {
  // A missing prefix, bad base64 or a refused unprotect all give an empty string, so the caller
  // needs just one comparison.
  const std::string prefix = "dpapi:";
  if (stored.rfind(prefix, 0) != 0) return "";
  const auto blob = base64_decode(stored.substr(prefix.size()));
  if (!blob) return "";
  // DATA_BLOB holds a non-const pointer, hence the const_cast; CryptUnprotectData reads this input
  // and allocates a separate output.
  DATA_BLOB in{static_cast<DWORD>(blob->size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob->data()))};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return "";
  std::string plain(reinterpret_cast<char*>(out.pbData), out.cbData);
  // The API allocated the output buffer, so it goes back through LocalFree, after its bytes are
  // copied into plain.
  LocalFree(out.pbData);
  return plain;
}

// Reads the stored key back in two ways, directly through the Windows API and through
// load_daemon_config. The direct way would reveal a mistake that the project's writer and reader
// share, which a plain round trip would hide.
void check_key_protection(CheckLog& log, const std::filesystem::path& dir) {
  Win32Protect protect;
  const auto file = dir / kSettingsFileName;
  Settings settings = panel_default_settings();
  settings["openai_api"]["api_key"] = "sk-wine-secret-123";
  // save_panel_config returns an error text, so an empty result means the save succeeded.
  check(log, save_panel_config(file, settings, protect).empty(), "settings saved");
  const std::string text = platform::read_shared_file(file).value_or("");
  // Searching the raw text instead of one field also catches a copy of the key stored under
  // another name.
  check(log, text.find("sk-wine-secret-123") == std::string::npos, "the plain key appears nowhere in the file");
  const Settings stored = Settings::parse(text);
  check(log, unprotect_directly(stored["openai_api"]["api_key"]) == "sk-wine-secret-123",
        "the stored key unprotects with CryptUnprotectData");
  check(log, load_daemon_config(file, protect)["openai_api"]["api_key"] == "sk-wine-secret-123",
        "the daemon's reader gets the plain key");
}

void check_read_only_refused(CheckLog& log, const std::filesystem::path& dir) {
  Win32Protect protect;
  const auto file = dir / "readonly.json";
  platform::write_shared_file(file, "{}");
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
  check(log, !save_panel_config(file, panel_default_settings(), protect).empty(), "a read-only settings file is not replaced");
  check(log, platform::read_shared_file(file) == std::string("{}"), "the read-only file keeps its content");
  // Clearing the read-only attribute lets the file be overwritten or deleted again after the
  // check.
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Reads far more often than the daemon does (a few times per second), with a short gap
// between reads as any real reader has.
int count_failed_reads(const std::filesystem::path& file, int reads) {
  Win32Protect protect;
  int failed = 0;
  for (int i = 0; i < reads; ++i) {
    const Settings s = load_daemon_config(file, protect);
    // A result without the marker counts as a failure even when it is a valid object, so settings
    // that did not come from the saved file are not taken for a good read.
    if (!s.is_object() || !s.contains(kMarker)) ++failed;
    Sleep(1);
  }
  return failed;
}

void check_replace_while_reading(CheckLog& log, const std::filesystem::path& dir) {
  Win32Protect protect;
  const auto file = dir / kSettingsFileName;
  Settings settings = panel_default_settings();
  settings[kMarker] = std::string(20000, 'x');  // a file large enough to be met half written
  // This save must finish before the readers start, because they count a file without the marker
  // as a failed read.
  check(log, save_panel_config(file, settings, protect).empty(), "first save");

  std::atomic<bool> saving{true};
  std::atomic<int> thread_failures{0};
  std::thread reader([&] {
    while (saving) thread_failures += count_failed_reads(file, 1);
  });
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // Starts this same program in its --read-loop mode, so that a second process reads the file
  // while this one replaces it; its 300 reads report back through the exit status.
  Child child = start_child(quoted(exe) + L" --read-loop " + quoted(file.wstring()) + L" 300");

  int failed_saves = 0;
  for (int i = 0; i < 300; ++i) {
    // A changing value makes each save write different content.
    settings["round"] = i;
    if (!save_panel_config(file, settings, protect).empty()) ++failed_saves;
  }
  // The reader loops until this flag is cleared, so join would never return if it came first.
  saving = false;
  reader.join();
  // Starting at 1 makes the last check fail if the child never started. A child still running
  // after the 60-second wait reports STILL_ACTIVE, which is not zero either.
  DWORD child_failures = 1;
  if (child.process) {
    WaitForSingleObject(child.process, 60000);
    GetExitCodeProcess(child.process, &child_failures);
  }
  // Closes the process handle, so the exit code has to be read before this.
  stop_child(child);
  check(log, failed_saves == 0, "no save fails while others read", std::to_string(failed_saves) + " failed");
  check(log, thread_failures == 0, "a reading thread never meets a partial file", std::to_string(thread_failures.load()));
  check(log, child_failures == 0, "a reading process never meets a partial file", std::to_string(child_failures));
}

void check_run_log_and_pid(CheckLog& log, const std::filesystem::path& dir) {
  platform::SystemClock clock;
  const SharedFiles files = shared_files_in(dir);
  RunLog run_log(files.run_log, clock);
  run_log.log("第一条");
  // Another program holding the log open does not stop the daemon, nor its deletion.
  HANDLE held = CreateFileW(files.run_log.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The leading line feed tests a line break inside a message, which must reach the file as CR LF.
  run_log.log("\n第二条");
  const std::string text = platform::read_shared_file(files.run_log).value_or("");
  // Offsets are in bytes: 20 bytes come before the closing bracket, and the message starts at byte
  // 22. A UTF-8 byte order mark would shift both by three.
  check(log, text.find("] 第一条\r\n") == 20 && text.find("] \r\n第二条\r\n") != std::string::npos,
        "entries are UTF-8 with CR LF, also inside a message", text);
  // Deletion can succeed here because the handle above was opened with FILE_SHARE_DELETE.
  check(log, DeleteFileW(files.run_log.c_str()) != 0, "the log can be deleted while another program has it open");
  // A deleted file can keep its name until the last handle closes, so this comes before the entry
  // that has to create the log anew.
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  run_log.log("第三条");
  const std::string fresh = platform::read_shared_file(files.run_log).value_or("");
  check(log, fresh.find("第三条") == 22 && fresh.find("第二条") == std::string::npos, "after deletion the next entry creates the log");

  write_pid_file(files.pid, 4242);
  check(log, platform::read_shared_file(files.pid) == std::string("4242"), "PID file holds only the digits");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--read-loop") {
    // The number of failed reads becomes the exit status that check_replace_while_reading
    // collects, so this mode prints no check lines.
    return count_failed_reads(path_from_utf8(argv[2]), std::atoi(argv[3]));
  }
  CheckLog log;
  const auto dir = scratch();
  check_key_protection(log, dir);
  check_read_only_refused(log, dir);
  check_replace_while_reading(log, dir);
  check_run_log_and_pid(log, dir);
  return finish(log, "shared_files_test");
}
