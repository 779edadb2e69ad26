// The Win32 services that need no chat client: clipboard (text, snapshot and restore of
// every format, the marked reply), data protection, the process table, shell launches and
// DPI (desktop binding: resource_leak_test).
//
//   platform_services_test.exe               runs the checks
//   platform_services_test.exe --sleep S     (child mode) sleeps S seconds
//   platform_services_test.exe --exit N      (child mode) exits with status N
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/portable/system_clock.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/processes.h"
#include "platform/win32/protect.h"
#include "platform/win32/shell.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_system.h"
#include "tests/wine/support/wine_check.h"
#include "tests/wine/support/wine_support.h"

namespace {

using namespace quelora::platform::win32;
using namespace quelora::winetest;
using quelora::platform::SystemClock;

// Each sample is written and read back through the same object and compared as UTF-8. The emoji
// need surrogate pairs in the clipboard's UTF-16 text, and the third sample must keep its CR LF
// unchanged.
void check_clipboard(CheckLog& log) {
  Win32Clipboard clipboard;
  const std::string samples[] = {"你好，世界", "emoji 😀👍 and 中文", "two\r\nlines", "plain ascii"};
  for (const std::string& text : samples) {
    const bool set = clipboard.set_text(text);
    const auto back = clipboard.text();
    // The label stops at the first CR so that the two-line sample is reported on one line, as
    // "two". For the other samples find gives npos and the whole text is used.
    check(log, set && back == text, "clipboard round trip of " + text.substr(0, text.find('\r')),
          back.value_or("<none>"));
  }
  // text() must return a value that holds an empty string. A result with no value would compare
  // unequal and fail the check.
  check(log, clipboard.set_text("") && clipboard.text() == std::string(), "clipboard holds an empty text");
}

// Puts the owner's content as a program would: every format given, in one round.
bool put_owner_content(const std::vector<std::pair<UINT, std::string>>& formats) {
  if (!OpenClipboard(nullptr)) return false;
  // Emptying comes first, so that afterwards the clipboard holds nothing from earlier content that
  // could show up in the snapshot.
  bool placed = EmptyClipboard() != 0;
  for (const auto& [format, bytes] : formats) {
    // SetClipboardData wants movable global memory. The block may be larger than asked for, so a
    // later reader can see extra bytes after the content.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    void* target = memory != nullptr ? GlobalLock(memory) : nullptr;
    if (target == nullptr) {
      placed = false;
      // One format that fails does not stop the others. The function still reaches CloseClipboard
      // and reports the failure through its result.
      continue;
    }
    std::memcpy(target, bytes.data(), bytes.size());
    GlobalUnlock(memory);
    // On success the system owns the memory and it must not be freed here. Only a refused block
    // still belongs to this function.
    if (SetClipboardData(format, memory) == nullptr) {
      GlobalFree(memory);
      placed = false;
    }
  }
  // A handle format beside them, which a snapshot cannot keep.
  HDC recorder = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  // Closing the recording at once gives a valid metafile with no drawing in it, which is enough
  // for a format whose clipboard data is a GDI handle and not a memory block.
  HENHMETAFILE picture = recorder != nullptr ? CloseEnhMetaFile(recorder) : nullptr;
  if (picture == nullptr || SetClipboardData(CF_ENHMETAFILE, picture) == nullptr) placed = false;
  CloseClipboard();
  return placed;
}

// The result points into the snapshot's own vector, so it is good only while that snapshot lives
// unchanged. It is null when the format is absent.
const quelora::platform::ClipboardFormat* find_format(const quelora::platform::ClipboardSnapshot& snapshot, UINT id) {
  for (const auto& format : snapshot.formats) {
    if (format.id == id) return &format;
  }
  return nullptr;
}

// Name and reason must match in the same entry, so a format skipped for a different reason does
// not count.
bool was_skipped(const quelora::platform::ClipboardSnapshot& snapshot, const std::string& name,
                 quelora::platform::SkippedClipboardFormat::Reason reason) {
  for (const auto& skipped : snapshot.skipped) {
    if (skipped.name == name && skipped.reason == reason) return true;
  }
  return false;
}

// The owner's text, picture, HTML and an application's format survive a reply byte for byte.
// The reply's marks can only be seen to be there: Wine has no clipboard history or cloud sync.
void check_clipboard_snapshot(CheckLog& log) {
  using Reason = quelora::platform::SkippedClipboardFormat::Reason;
  Win32Clipboard clipboard;
  const std::wstring owner_text = L"主人的文字😀\r\n";
  // 40 bytes are the size of BITMAPINFOHEADER. With the 16 pixel bytes added below, the picture
  // comes to 56 bytes.
  std::string dib(40, '\0');
  // The picture is 2 by 2 pixels at 32 bits, so the image size is 2 * 2 * 4 = 16 bytes.
  const BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 16, 0, 0, 0, 0};
  std::memcpy(dib.data(), &header, sizeof header);
  // The length is given because the pixel data contains zero bytes. Without it the string would
  // end before the fourth byte.
  dib += std::string("\x10\x20\x30\x00\x40\x50\x60\x00\x70\x80\x90\x00\xA0\xB0\xC0\x00", 16);
  // Registering a name that is already known returns the same ID, so these IDs match the ones
  // other code gets for the same names.
  const UINT html = RegisterClipboardFormatW(L"HTML Format");
  const UINT app = RegisterClipboardFormatW(L"QueloraTestAppFormat");
  const std::vector<std::pair<UINT, std::string>> owner = {
      {CF_UNICODETEXT, std::string(reinterpret_cast<const char*>(owner_text.c_str()), (owner_text.size() + 1) * 2)},
      {CF_DIB, dib},
      {html, "Version:0.9\r\nStartHTML:0\r\n<b>粗体</b>"},
      {app, std::string("\0\x01\xFF\0app", 7)},
  };
  if (!check(log, put_owner_content(owner), "the owner's formats go on the clipboard")) return;

  const auto saved = clipboard.snapshot(std::size_t{64} << 20);
  // The optional is dereferenced in the checks that follow, so a failed snapshot has to end the
  // function here.
  if (!check(log, saved.has_value(), "a snapshot of every format")) return;
  for (const auto& [id, bytes] : owner) {
    const auto* format = find_format(*saved, id);
    // Only the first bytes.size() bytes are compared, because the global block may have been
    // rounded up and carry a tail. A snapshot that is too short still fails, since substr then
    // returns fewer bytes.
    check(log, format != nullptr && format->bytes.substr(0, bytes.size()) == bytes,
          "the snapshot holds " + (format != nullptr ? format->name : std::to_string(id)) + " byte for byte");
  }
  check(log, find_format(*saved, html) != nullptr && find_format(*saved, html)->name == "HTML Format",
        "a registered format is named by its own name");
  check(log, was_skipped(*saved, "CF_ENHMETAFILE", Reason::handle_data), "the metafile handle is listed as skipped");
  const auto capped = clipboard.snapshot(30);  // the text's 20 bytes fit, the picture's 56 do not
  // Going past the cap must not fail the snapshot as a whole: it still has a value, and the
  // picture moves from the saved formats to the skipped list.
  check(log, capped && find_format(*capped, CF_DIB) == nullptr && was_skipped(*capped, "CF_DIB", Reason::over_size_cap),
        "a format past the cap is listed with its size, not saved");

  // The count is read before the write, after it and again after text(), in that order. The first
  // two must differ and the last two must agree, which shows that writing is noticed and reading
  // is not.
  const std::uint32_t before = clipboard.sequence_number();
  check(log, clipboard.set_private_text("好的，马上到"), "the reply goes on with its marks");
  const std::uint32_t after = clipboard.sequence_number();
  check(log, after != before, "putting the reply changes the clipboard's count");
  check(log, clipboard.text() == std::string("好的，马上到"), "the reply reads back");
  check(log, clipboard.sequence_number() == after, "reading leaves the count alone");
  const auto marked = clipboard.snapshot(std::size_t{64} << 20);
  for (const char* mark :
       {"ExcludeClipboardContentFromMonitorProcessing", "CanIncludeInClipboardHistory", "CanUploadToCloudClipboard"}) {
    bool present = false;
    // If the snapshot failed, the loop runs over an empty list, so the mark is reported as missing
    // and nothing is dereferenced.
    for (const auto& format : marked ? marked->formats : std::vector<quelora::platform::ClipboardFormat>{}) {
      // The mark's value is a four-byte zero. Comparing a prefix allows for a rounded-up block,
      // while data shorter than four bytes does not pass.
      present = present || (format.name == mark && format.bytes.substr(0, 4) == std::string(4, '\0'));
    }
    check(log, present, std::string("the reply is marked ") + mark + " = 0");
  }

  check(log, clipboard.restore(*saved), "the owner's formats go back");
  const auto restored = clipboard.snapshot(std::size_t{64} << 20);
  for (const auto& format : saved->formats) {
    const auto* back = restored ? find_format(*restored, format.id) : nullptr;
    // Here the full contents are compared, with no prefix, because both sides come from snapshots
    // and any extra tail was saved and put back too.
    check(log, back != nullptr && back->bytes == format.bytes, "restored byte for byte: " + format.name);
  }
  // A restore that only added formats would pass the loop above. This check fails unless the
  // reply's content was cleared first.
  check(log, !IsClipboardFormatAvailable(RegisterClipboardFormatW(L"CanIncludeInClipboardHistory")),
        "the reply's marks are gone after the restore");
}

void check_protect(CheckLog& log) {
  Win32Protect protect;
  // The second secret has a zero byte inside and a byte that is not valid UTF-8, so its length of
  // 8 is given. It shows that secrets are handled as bytes and not as text.
  const std::string secrets[] = {"sk-test-0123456789abcdef", std::string("bin\0ary\xff", 8), "密钥🔑"};
  for (const std::string& secret : secrets) {
    const auto blob = protect.protect(secret);
    // The blob must differ from the secret, or a protect that merely returned its input would pass
    // the round trip.
    check(log, blob && *blob != secret && protect.unprotect(*blob) == secret, "protect/unprotect round trip");
  }
  check(log, !protect.unprotect("not a protected blob").has_value(), "unprotect refuses a foreign blob");
}

// The pointer refers to an element of the caller's list and is valid only while that list is kept
// unchanged. Null means that no process has this ID.
const quelora::platform::ProcessInfo* find_pid(const std::vector<quelora::platform::ProcessInfo>& list, DWORD pid) {
  for (const auto& p : list) {
    if (p.pid == pid) return &p;
  }
  return nullptr;
}

void check_processes(CheckLog& log, const std::wstring& self) {
  Win32Processes processes;
  check(log, processes.own_pid() == GetCurrentProcessId(), "own pid");
  // Thirty seconds keep the child alive while the table is read, and it is terminated long before
  // that. The child ignores the last argument, which is there to put non-ASCII text into its
  // command line.
  Child child = start_child(quoted(self) + L" --sleep 30 标记-marker");
  check(log, child.process != nullptr, "child process starts");
  const auto list = processes.list();
  const auto* own = find_pid(list, GetCurrentProcessId());
  check(log, own != nullptr && own->name == "platform_services_test.exe", "the table lists this process by name",
        own != nullptr ? own->name : "<missing>");
  // This holds only when the test is run without arguments, because the expected text is the
  // module path alone.
  check(log, own != nullptr && own->command_line == to_utf8(self), "and with its command line",
        own != nullptr ? own->command_line : "<missing>");
  const auto* entry = find_pid(list, child.pid);
  const std::string expected = to_utf8(self) + " --sleep 30 标记-marker";
  // The child is started with quoted(self), but the expected text has the bare path, so the listed
  // command line must show the path without quotes.
  check(log, entry != nullptr && entry->command_line == expected, "another process's command line is read",
        entry != nullptr ? entry->command_line : "<missing>");
  const auto found = processes.find(child.pid);
  check(log, found && entry != nullptr && found->name == entry->name && found->command_line == expected,
        "one process is read by its ID as the table lists it",
        found ? found->name + " | " + found->command_line : "<none>");
  check(log, processes.terminate(child.pid), "terminate reports success");
  // Termination may finish after the call returns, so the process handle is waited on before the
  // ID is looked up again below.
  check(log, WaitForSingleObject(child.process, 5000) == WAIT_OBJECT_0, "the terminated process ends");
  stop_child(child);
  check(log, !processes.terminate(0xFFFFFFF0u), "terminating a missing pid fails");
  check(log, !processes.find(child.pid).has_value(), "an ended process is not found by its ID");
}

void check_launch_hidden(CheckLog& log, const std::wstring& dir) {
  Win32Shell shell;
  SystemClock clock;
  // A batch file records the folder it runs in, which must be the working directory given,
  // and its arguments.
  const std::wstring batch = dir + L"\\write_cwd.bat";
  // Both outputs use relative names, so they appear in dir only if the working directory was
  // applied. The space after %* matters: with "--restart 2" a ">" directly after the 2 would be
  // read as redirecting handle 2.
  write_text_file(batch, "@echo %* > args.txt\r\n@cd > cwd.txt\r\n");
  const int code = shell.launch_hidden(to_utf8(batch), "--restart 2", to_utf8(dir));
  // This follows the ShellExecute convention, where values above 32 mean success and lower ones
  // are error codes.
  check(log, code > 32, "launch_hidden is accepted", std::to_string(code));
  std::vector<std::string> cwd;
  // The launch returns before the batch has finished, so its output is polled for up to 15
  // seconds. The batch writes cwd.txt last, so args.txt is complete once a line is found here.
  wait_until(clock, 15, [&] { return !(cwd = read_lines(dir + L"\\cwd.txt")).empty(); });
  // Windows paths ignore case, so the comparison does too. The -1 lengths mean that both strings
  // end at their terminating zero.
  check(log, !cwd.empty() && CompareStringOrdinal(to_wide(cwd[0]).c_str(), -1, dir.c_str(), -1, TRUE) == CSTR_EQUAL,
        "the launched program runs in the working directory", cwd.empty() ? "<no output>" : cwd[0]);
  const std::vector<std::string> arguments = read_lines(dir + L"\\args.txt");
  check(log, arguments.size() == 1 && arguments[0] == "--restart 2", "the launched program gets the arguments",
        arguments.empty() ? "<no output>" : arguments[0]);
  const int missing = shell.launch_hidden(to_utf8(dir + L"\\missing.exe"), "", to_utf8(dir));
  check(log, missing <= 32, "launching a missing file is refused", std::to_string(missing));
}

void check_documents(CheckLog& log, const std::wstring& dir) {
  Win32Shell shell;
  SystemClock clock;
  check(log, !shell.desktop_folder().empty(), "desktop folder", shell.desktop_folder());
  // A fresh Wine prefix has no program for .txt or .log (the shell answers 31, no
  // association), so a batch file stands in for a document here.
  write_text_file(dir + L"\\document.bat", "@echo opened> " + to_utf8(quoted(dir + L"\\opened.txt")) + "\r\n");
  check(log, shell.open_document(to_utf8(dir + L"\\document.bat")), "a document opens with its program");
  // The success reported above covers only the launch. The file written by the batch shows that it
  // really ran.
  check(log, wait_until(clock, 15, [&] { return !read_lines(dir + L"\\opened.txt").empty(); }),
        "the document's program ran");
  check(log, !shell.open_document(to_utf8(dir + L"\\missing.txt")), "a missing document does not open");
}

// A shell link written and read back with a name and target outside every ANSI code page.
void check_shortcut(CheckLog& log, const std::wstring& dir, const std::wstring& self) {
  Win32Shell shell;
  const std::wstring folder = dir + L"\\Jörg Ελένη 回复";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring target = folder + L"\\program.exe";
  // The link needs a real target inside the Unicode folder, so this program is copied there. FALSE
  // lets the copy replace one left by an earlier run.
  CopyFileW(self.c_str(), target.c_str(), FALSE);
  quelora::platform::ShortcutLink shortcut;
  shortcut.file = to_utf8(folder + L"\\Quelora回复-开发版.lnk");
  shortcut.target = to_utf8(target);
  shortcut.working_dir = to_utf8(folder);
  shortcut.icon_file = shortcut.target;
  shortcut.description = "Quelora 自动回复 - 开发版";
  const std::string error = shell.create_shortcut(shortcut);
  // create_shortcut returns an empty string on success and an error text otherwise. The file's
  // existence is checked as well, so an empty error alone is not enough.
  check(log, error.empty() && GetFileAttributesW(to_wide(shortcut.file).c_str()) != INVALID_FILE_ATTRIBUTES,
        "a shell link is written under a Unicode name", error);
  const std::string read_back = shell.shortcut_target(shortcut.file);
  check(log, CompareStringOrdinal(to_wide(read_back).c_str(), -1, target.c_str(), -1, TRUE) == CSTR_EQUAL,
        "its target reads back unchanged", read_back);
  // Only the link's path changes and its folder does not exist. The target and the other fields
  // stay valid, so the path is what makes the write fail.
  shortcut.file = to_utf8(dir + L"\\no such folder\\x.lnk");
  check(log, !shell.create_shortcut(shortcut).empty(), "a link that cannot be written is reported");
  check(log, shell.shortcut_target(to_utf8(dir + L"\\missing.lnk")).empty(), "a missing link reads back empty");
}

void check_dpi(CheckLog& log) {
  Win32WindowSystem windows;
  // Awareness has to be set before the scale is read. It applies to the whole process, and main
  // runs this check last.
  windows.make_process_dpi_aware();
  check(log, windows.dpi_scale() == 1.0, "a DPI-aware process sees scale 1.0");
}

// The child this test starts for the process table: "--sleep SECONDS".
int child_mode(int seconds) {
  SystemClock().sleep(seconds);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // This branch must come before the checks. Otherwise the child started by check_processes would
  // run the whole test itself and start further children.
  if (argc >= 3) {
    // The status is computed before LocalFree, because argv[2] lies in the block that is released.
    const int status = child_mode(_wtoi(argv[2]));
    LocalFree(argv);
    return status;
  }
  LocalFree(argv);
  wchar_t full[MAX_PATH] = {};
  // The full module path is used because it is needed to start the child and to copy the program,
  // whatever the current directory is.
  GetModuleFileNameW(nullptr, full, MAX_PATH);
  CheckLog log;
  check_clipboard(log);
  check_clipboard_snapshot(log);
  check_protect(log);
  check_processes(log, full);
  // The three checks below share this folder, so their file names must stay distinct, and no check
  // may create the "missing" files that another expects to be absent.
  const std::wstring dir = scratch_dir(L"shell");
  check_launch_hidden(log, dir);
  check_documents(log, dir);
  check_shortcut(log, dir, full);
  check_dpi(log);
  return finish(log, "platform_services_test");
}
