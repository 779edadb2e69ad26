// A reversible stand-in for per-user secret protection: the blob is a marked, scrambled
// copy, so tests can tell a protected value from a plain one and get it back.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace quelora::platform::sim {

class SimProtect final : public Protect {
 public:
  static constexpr const char* blob_marker = "SIMPROT1";

  std::optional<std::string> protect(const std::string& plain) override;
  // nullopt for a blob this transform did not make, or while refusing.
  std::optional<std::string> unprotect(const std::string& blob) override;

  void refuse(bool refuse) { refuse_ = refuse; }

 private:
  bool refuse_ = false;
};

}  // namespace quelora::platform::sim
