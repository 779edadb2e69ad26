// The system clipboard: Unicode text, snapshots of every memory format and their restore,
// and text marked to stay out of clipboard history and cloud sync.
#pragma once

#include "platform/platform.h"

namespace quelora::platform::win32 {

class Win32Clipboard final : public Clipboard {
 public:
  std::optional<std::string> text() override;
  bool set_text(const std::string& utf8) override;
  std::optional<ClipboardSnapshot> snapshot(std::size_t max_bytes) override;
  bool restore(const ClipboardSnapshot& snapshot) override;
  bool set_private_text(const std::string& utf8) override;
  std::uint32_t sequence_number() override;
};

}  // namespace quelora::platform::win32
