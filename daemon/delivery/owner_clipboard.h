// The owner's clipboard while a reply borrows it: every format is saved before the reply
// goes on, the reply carries the marks that keep it out of clipboard history and cloud
// sync, and the owner's content goes back afterwards unless the owner copied something new.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "daemon/core/daemon_context.h"
#include "platform/platform.h"

namespace quelora {

class OwnerClipboard {
 public:
  // Saves every format now (retried while another program holds the clipboard open) and
  // logs the formats that were not saved.
  explicit OwnerClipboard(DaemonContext& ctx);
  ~OwnerClipboard();
  OwnerClipboard(const OwnerClipboard&) = delete;
  OwnerClipboard& operator=(const OwnerClipboard&) = delete;

  // Puts the reply text and the history/cloud exclusion marks on the clipboard, retried.
  // False, with nothing changed, when the owner's clipboard could not be saved.
  bool put_reply(const std::string& utf8);
  // Gives the owner's content back once a reply was put; later calls do nothing. When the
  // clipboard changed since the reply was put, the newer content is left alone.
  void restore();

 private:
  DaemonContext& ctx_;
  std::optional<platform::ClipboardSnapshot> saved_;
  // The clipboard's change count right after our reply went on; nullopt while it is not there.
  std::optional<std::uint32_t> reply_sequence_;
};

}  // namespace quelora
