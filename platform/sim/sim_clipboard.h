// An in-memory clipboard that a test can make busy, as when another program holds it open.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quelora::platform::sim {

class SimClipboard final : public Clipboard {
 public:
  std::optional<std::string> text() override;
  bool set_text(const std::string& utf8) override;

  // The next `attempts` writes fail.
  void make_busy(int attempts) { busy_writes_ = attempts; }
  // The next `attempts` reads fail.
  void make_unreadable(int attempts) { busy_reads_ = attempts; }
  // Puts text on the clipboard (or empties it) without counting as an attempt.
  void put(std::optional<std::string> text) { contents_ = std::move(text); }
  // The contents as they are, for the simulated programs and for assertions.
  const std::optional<std::string>& contents() const { return contents_; }

  int write_attempts() const { return write_attempts_; }
  int read_attempts() const { return read_attempts_; }
  // Every text written successfully, in order.
  const std::vector<std::string>& writes() const { return writes_; }

 private:
  std::optional<std::string> contents_;
  int busy_writes_ = 0;
  int busy_reads_ = 0;
  int write_attempts_ = 0;
  int read_attempts_ = 0;
  std::vector<std::string> writes_;
};

}  // namespace quelora::platform::sim
