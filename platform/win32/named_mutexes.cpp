#include "platform/win32/named_mutexes.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace quelora::platform::win32 {
namespace {

class Win32HeldMutex final : public HeldMutex {
 public:
  explicit Win32HeldMutex(HANDLE mutex) : mutex_(mutex) {}
  ~Win32HeldMutex() override {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  Win32HeldMutex(const Win32HeldMutex&) = delete;
  Win32HeldMutex& operator=(const Win32HeldMutex&) = delete;

 private:
  HANDLE mutex_;
};

}  // namespace

MutexClaim Win32NamedMutexes::try_take(const std::string& name) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, to_wide(name).c_str());
  if (mutex == nullptr) {
    // A mutex of that name made by another user is there but cannot be opened.
    return {GetLastError() == ERROR_ACCESS_DENIED ? MutexClaim::Outcome::held_elsewhere
                                                  : MutexClaim::Outcome::unavailable,
            nullptr};
  }
  // Ownership, not mere existence, decides: a copy that has just found the mutex taken keeps
  // it open for a moment, and an owner that died without releasing it leaves it abandoned.
  const DWORD wait = WaitForSingleObject(mutex, 0);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
    return {MutexClaim::Outcome::taken, std::make_unique<Win32HeldMutex>(mutex)};
  }
  CloseHandle(mutex);
  return {MutexClaim::Outcome::held_elsewhere, nullptr};
}

}  // namespace quelora::platform::win32
