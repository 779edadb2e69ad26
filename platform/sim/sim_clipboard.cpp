/*
 * Keeps the clipboard as a map from format number to bytes, with a sequence number that rises on
 * each change. The reads and writes of the Clipboard interface first pass through an attempt
 * counter that can make them fail; a failed call changes nothing but the counters. put, put_format
 * and contents bypass those counters, and the two puts leave the log of writes alone.
 */
#include "platform/sim/sim_clipboard.h"

#include <utility>

#include "platform/portable/clipboard_formats.h"

namespace quelora::platform::sim {

namespace {

ClipboardFormat format_entry(std::uint32_t id, std::string bytes) {
  return {id, standard_clipboard_format_name(id), std::move(bytes)};
}

}  // namespace

ClipboardFormat SimClipboard::registered_entry(const std::string& name, std::string bytes) {
  // The size is read before the insertion, so the first name gets first_registered, the second one
  // more, and a known name keeps its number. Names survive a replacement of the contents.
  const auto [it, added] =
      registered_.try_emplace(name, clipboard_format::first_registered + static_cast<std::uint32_t>(registered_.size()));
  return {it->second, name, std::move(bytes)};
}

bool SimClipboard::take_read_attempt() {
  ++read_attempts_;
  // Failed attempts are counted too. After make_unreadable(2) two reads fail and the third
  // succeeds.
  if (busy_reads_ == 0) return true;
  --busy_reads_;
  return false;
}

bool SimClipboard::take_write_attempt() {
  ++write_attempts_;
  if (busy_writes_ == 0) return true;
  --busy_writes_;
  return false;
}

void SimClipboard::replace(std::map<std::uint32_t, ClipboardFormat> formats) {
  formats_ = std::move(formats);
  ++sequence_;
}

std::optional<std::string> SimClipboard::text() {
  if (!take_read_attempt()) return std::nullopt;
  return contents();
}

bool SimClipboard::set_text(const std::string& utf8) {
  if (!take_write_attempt()) return false;
  replace({{clipboard_format::unicode_text, format_entry(clipboard_format::unicode_text, utf8)}});
  writes_.push_back(utf8);
  return true;
}

// Walks the formats by ascending number. One that is too big does not use up the budget: with a
// cap of 10 and sizes 6, 5 and 4, the 5 is skipped and the 4 still fits.
std::optional<ClipboardSnapshot> SimClipboard::snapshot(std::size_t max_bytes) {
  if (!take_read_attempt()) return std::nullopt;
  ClipboardSnapshot result;
  std::size_t total = 0;
  for (const auto& [id, format] : formats_) {
    if (!is_memory_clipboard_format(id)) {
      result.skipped.push_back({format.name, SkippedClipboardFormat::Reason::handle_data, 0});
    } else if (total + format.bytes.size() > max_bytes) {
      result.skipped.push_back({format.name, SkippedClipboardFormat::Reason::over_size_cap, format.bytes.size()});
    } else {
      total += format.bytes.size();
      result.formats.push_back(format);
    }
  }
  return result;
}

bool SimClipboard::restore(const ClipboardSnapshot& snapshot) {
  if (!take_write_attempt()) return false;
  std::map<std::uint32_t, ClipboardFormat> formats;
  // If the snapshot holds a number twice, the later entry wins. Formats listed as skipped are not
  // brought back, and whatever was on the clipboard before is dropped.
  for (const ClipboardFormat& format : snapshot.formats) formats[format.id] = format;
  replace(std::move(formats));
  // Uses contents() rather than text(), so logging the write neither counts as a read nor fails
  // while reads are busy. A snapshot without text logs nothing.
  if (std::optional<std::string> restored = contents()) writes_.push_back(*restored);
  return true;
}

bool SimClipboard::set_private_text(const std::string& utf8) {
  if (!take_write_attempt()) return false;
  const std::string zero(4, '\0');  // a DWORD 0
  std::map<std::uint32_t, ClipboardFormat> formats;
  // The text and its three markers go in with a single replace, so the sequence number rises by
  // one and no state shows the text without them.
  for (ClipboardFormat format : {format_entry(clipboard_format::unicode_text, utf8),
                                 registered_entry("ExcludeClipboardContentFromMonitorProcessing", zero),
                                 registered_entry("CanIncludeInClipboardHistory", zero),
                                 registered_entry("CanUploadToCloudClipboard", zero)}) {
    formats[format.id] = std::move(format);
  }
  replace(std::move(formats));
  writes_.push_back(utf8);
  return true;
}

void SimClipboard::put(std::optional<std::string> text) {
  std::map<std::uint32_t, ClipboardFormat> formats;
  if (text) formats[clipboard_format::unicode_text] = format_entry(clipboard_format::unicode_text, std::move(*text));
  // Without a text the map is empty, yet the sequence number still rises, as emptying is a change.
  replace(std::move(formats));
}

void SimClipboard::put_format(ClipboardFormat format) {
  // The number is saved first because the format is moved from on the next line. An entry with the
  // same number is overwritten; the others stay.
  const std::uint32_t id = format.id;
  formats_[id] = std::move(format);
  ++sequence_;
}

std::optional<std::string> SimClipboard::contents() const {
  const auto it = formats_.find(clipboard_format::unicode_text);
  if (it == formats_.end()) return std::nullopt;
  return it->second.bytes;
}

}  // namespace quelora::platform::sim
