/*
 * Starts programs and documents through the shell, finds the desktop folder, and writes and reads
 * shortcut files. The shortcut methods open a ComScope first and declare their ComPtr objects
 * after it, so the interfaces are released before COM is closed. create_shortcut names the failed
 * step in its result and returns an empty string on success, whereas an empty string from
 * shortcut_target means failure.
 */
#include "platform/win32/shell.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>

#include "platform/win32/wide_text.h"

namespace quelora::platform::win32 {
namespace {

// COM for the calling thread for as long as it lives; a thread that already runs COM in
// another apartment model is used as it is.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    // S_FALSE, meaning COM already runs here in the same model, is a success too and needs its own
    // CoUninitialize. RPC_E_CHANGED_MODE took no reference, so an uninitialize for it would take
    // away someone else's.
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

// Owns one COM reference and releases it at the end of the scope. out() overwrites the pointer
// without releasing it, so use it once, on an empty ComPtr.
template <typename T>
struct ComPtr {
  T* p = nullptr;
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (p) p->Release();
  }
  T** out() { return &p; }
  T* operator->() const { return p; }
};

// For E_INVALIDARG the text ends in "(0x80070057)". The code takes 10 characters and a terminator,
// which fit the buffer.
std::string failure(const char* step, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return std::string(step) + " (" + code + ")";
}

}  // namespace

int Win32Shell::launch_hidden(const std::string& path, const std::string& arguments, const std::string& working_dir) {
  const std::wstring file = to_wide(path);
  const std::wstring parameters = to_wide(arguments);
  const std::wstring directory = to_wide(working_dir);
  // The returned HINSTANCE is really a number: above 32 means success, anything lower is an error
  // code. It is passed on unchanged for the caller to judge. Empty arguments or an empty directory
  // go in as null, meaning none given.
  HINSTANCE result = ShellExecuteW(nullptr, L"open", file.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                                   directory.empty() ? nullptr : directory.c_str(), SW_HIDE);
  return static_cast<int>(reinterpret_cast<INT_PTR>(result));
}

bool Win32Shell::open_document(const std::string& path) {
  const std::wstring file = to_wide(path);
  HINSTANCE result = ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

std::string Win32Shell::desktop_folder() {
  PWSTR path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &path))) folder = to_utf8(std::wstring(path));
  // The buffer has to be freed whether or not the call succeeded; null is accepted.
  CoTaskMemFree(path);
  return folder;
}

std::string Win32Shell::create_shortcut(const ShortcutLink& shortcut) {
  const ComScope com;
  if (!com.usable()) return "COM is not available";
  ComPtr<IShellLinkW> link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.out()));
  if (FAILED(hr)) return failure("the shell link object cannot be created", hr);
  const std::wstring target = to_wide(shortcut.target);
  const std::wstring arguments = to_wide(shortcut.arguments);
  const std::wstring working_dir = to_wide(shortcut.working_dir);
  const std::wstring icon_file = to_wide(shortcut.icon_file);
  const std::wstring description = to_wide(shortcut.description);
  // A failure to set the target ends the call; the setters that follow do not stop the shortcut
  // from being saved.
  if (FAILED(hr = link->SetPath(target.c_str()))) return failure("the target cannot be set", hr);
  link->SetArguments(arguments.c_str());
  link->SetWorkingDirectory(working_dir.c_str());
  if (!icon_file.empty()) link->SetIconLocation(icon_file.c_str(), shortcut.icon_index);
  link->SetDescription(description.c_str());
  ComPtr<IPersistFile> file;
  // This is a second interface of the same object, so saving through it writes what was set
  // through link.
  if (FAILED(hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out())))) {
    return failure("the shell link cannot be saved", hr);
  }
  const std::wstring path = to_wide(shortcut.file);
  if (FAILED(hr = file->Save(path.c_str(), TRUE))) return failure("the shortcut file cannot be written", hr);
  return "";
}

std::string Win32Shell::shortcut_target(const std::string& file_path) {
  const ComScope com;
  if (!com.usable()) return "";
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(link.out())))) {
    return "";
  }
  ComPtr<IPersistFile> file;
  const std::wstring path = to_wide(file_path);
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out()))) ||
      FAILED(file->Load(path.c_str(), STGM_READ))) {
    return "";
  }
  // The item list is the link's real target and keeps every character; the plain path
  // may have been stored in the ANSI code page only (so Wine writes it).
  PIDLIST_ABSOLUTE items = nullptr;
  wchar_t target[MAX_PATH] = {};
  const bool from_items = SUCCEEDED(link->GetIDList(&items)) && items != nullptr && SHGetPathFromIDListW(items, target);
  CoTaskMemFree(items);
  // An item without a file-system path leads here. GetPath answers S_FALSE when it has no path,
  // which SUCCEEDED would let through, hence the comparison with S_OK. The raw path may hold
  // unexpanded variables such as %windir%.
  if (!from_items && link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH) != S_OK) return "";
  return to_utf8(std::wstring(target));
}

}  // namespace quelora::platform::win32
