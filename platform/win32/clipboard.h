// The system clipboard's Unicode text.
#pragma once

#include "platform/platform.h"

namespace quelora::platform::win32 {

class Win32Clipboard final : public Clipboard {
 public:
  std::optional<std::string> text() override;
  bool set_text(const std::string& utf8) override;
};

}  // namespace quelora::platform::win32
