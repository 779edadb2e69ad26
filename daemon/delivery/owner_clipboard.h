// The owner's clipboard while a reply borrows it: every format is saved right before the
// reply goes on (again whenever the owner copied something since our last put), the reply
// carries the marks that keep it out of clipboard history and cloud sync, and the owner's
// latest content goes back afterwards unless the owner copied something new after our put.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "daemon/core/daemon_context.h"
#include "platform/platform.h"

namespace quelora {

class OwnerClipboard {
 public:
  explicit OwnerClipboard(DaemonContext& ctx) : ctx_(ctx) {}
  ~OwnerClipboard();
  OwnerClipboard(const OwnerClipboard&) = delete;
  OwnerClipboard& operator=(const OwnerClipboard&) = delete;

  // Saves the owner's content unless our reply is still what the clipboard holds, then puts
  // the reply text and the history/cloud exclusion marks on it, retried. False, with nothing
  // changed, when the owner's content could not be saved.
  bool put_reply(const std::string& utf8);
  // Gives the owner's latest saved content back once a reply was put; later calls do
  // nothing. When the clipboard changed since the reply was put, the newer content is left.
  void restore();

 private:
  // Every format, retried while another program holds the clipboard open; the formats
  // that were not saved are logged.
  bool save_owners_content();

  DaemonContext& ctx_;
  std::optional<platform::ClipboardSnapshot> saved_;
  // The clipboard's change count right after our reply went on; nullopt while it is not there.
  std::optional<std::uint32_t> reply_sequence_;
};

}  // namespace quelora
