// An in-memory clipboard of formats that a test can make busy, as when another program
// holds it open. Text lives under CF_UNICODETEXT as UTF-8.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quelora::platform::sim {

class SimClipboard final : public Clipboard {
 public:
  std::optional<std::string> text() override;
  bool set_text(const std::string& utf8) override;
  std::optional<ClipboardSnapshot> snapshot(std::size_t max_bytes) override;
  bool restore(const ClipboardSnapshot& snapshot) override;
  bool set_private_text(const std::string& utf8) override;
  std::uint32_t sequence_number() override { return sequence_; }

  // The next `attempts` writes (text, private text, restore) fail.
  void make_busy(int attempts) { busy_writes_ = attempts; }
  // The next `attempts` reads (text, snapshot) fail.
  void make_unreadable(int attempts) { busy_reads_ = attempts; }
  // Replaces the contents with this text (or empties them), as another program's copy
  // would, without counting as an attempt.
  void put(std::optional<std::string> text);
  // Adds one format beside the current ones, as another program's copy would.
  void put_format(ClipboardFormat format);
  // The text as it is, for the simulated programs and for assertions.
  std::optional<std::string> contents() const;
  // Every format as it is, by format number.
  const std::map<std::uint32_t, ClipboardFormat>& formats() const { return formats_; }

  int write_attempts() const { return write_attempts_; }
  int read_attempts() const { return read_attempts_; }
  // Every text the clipboard received from a successful write or restore, in order.
  const std::vector<std::string>& writes() const { return writes_; }

 private:
  // The format the system registers under this name (numbered in the order of first use).
  ClipboardFormat registered_entry(const std::string& name, std::string bytes);
  bool take_read_attempt();
  bool take_write_attempt();
  // Replaces every format at once, as one open-empty-set-close round does.
  void replace(std::map<std::uint32_t, ClipboardFormat> formats);

  std::map<std::uint32_t, ClipboardFormat> formats_;
  std::map<std::string, std::uint32_t> registered_;
  std::uint32_t sequence_ = 0;
  int busy_writes_ = 0;
  int busy_reads_ = 0;
  int write_attempts_ = 0;
  int read_attempts_ = 0;
  std::vector<std::string> writes_;
};

}  // namespace quelora::platform::sim
