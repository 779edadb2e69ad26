/*
 * Measures what the process holds by counting its rows in the system handle table and by creating
 * brushes until no more can be made. A test takes one measurement before and one after the work it
 * examines, and describe_change puts the two side by side. The documented counters are read
 * separately and serve only as text.
 */
#include "tests/wine/support/process_resources.h"

#include <windows.h>

#include <vector>

namespace quelora::winetest {
namespace {

// The extended system handle table (information class 64): full-width process IDs, which
// the older class 16 cuts to 16 bits.
constexpr ULONG kExtendedHandleInformation = 64;
// The status that means the buffer was too small for the table.
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// Mirrors the record the system writes, so the order and width of the fields must stay as they
// are, including those not read here.
struct HandleEntry {
  void* object;
  ULONG_PTR process_id;
  ULONG_PTR handle_value;
  ULONG granted_access;
  USHORT creator_back_trace_index;
  USHORT object_type_index;
  ULONG attributes;
  ULONG reserved;
};

// The array is declared with one entry but runs on through the buffer; count gives its real
// length.
struct HandleTable {
  ULONG_PTR count;
  ULONG_PTR reserved;
  HandleEntry entries[1];
};

using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

long count_kernel_handles() {
  static const auto query = reinterpret_cast<QuerySystemInformation>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return -1;
  std::vector<char> buffer(1 << 16);
  ULONG needed = 0;
  LONG status = 0;
  while ((status = query(kExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed)) ==
         kInfoLengthMismatch) {
    // The size of the table is not known beforehand, so the buffer doubles from 64 KiB to 128 KiB
    // and so on until the query fits.
    buffer.resize(buffer.size() * 2);
  }
  if (status != 0) return -1;
  const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
  const ULONG_PTR self = GetCurrentProcessId();
  long count = 0;
  for (ULONG_PTR i = 0; i < table->count; ++i) {
    if (table->entries[i].process_id == self) ++count;
  }
  return count;
}

// Creates brushes until the process's GDI quota (Windows) or handle table (Wine) is full,
// then frees them all.
long count_free_gdi_slots() {
  std::vector<HBRUSH> brushes;
  for (HBRUSH brush; (brush = CreateSolidBrush(RGB(1, 2, 3))) != nullptr;) brushes.push_back(brush);
  // Without this the process would stay at its limit and later GDI calls would fail.
  for (HBRUSH brush : brushes) DeleteObject(brush);
  return static_cast<long>(brushes.size());
}

}  // namespace

// Braced values are evaluated left to right, so the handles are counted before the brushes are
// made.
ResourceUse measure_resources() { return {count_kernel_handles(), count_free_gdi_slots()}; }

std::string describe_change(const ResourceUse& before, const ResourceUse& after) {
  return "handles " + std::to_string(before.kernel_handles) + " -> " + std::to_string(after.kernel_handles) +
         ", free GDI slots " + std::to_string(before.free_gdi_slots) + " -> " + std::to_string(after.free_gdi_slots);
}

std::string reported_counters() {
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  return "GetGuiResources: " + std::to_string(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) + " GDI, " +
         std::to_string(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS)) +
         " USER objects; GetProcessHandleCount: " + std::to_string(handles) + " handles";
}

}  // namespace quelora::winetest
