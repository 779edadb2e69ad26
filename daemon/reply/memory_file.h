// The conversation memory as the daemon keeps it across restarts: a first line with the
// format's version, then the memory protected for the Windows user like the service key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "daemon/reply/conversation_memory.h"
#include "platform/platform.h"

namespace quelora {

inline constexpr int kMemoryFileVersion = 1;

struct StoredMemory {
  ConversationHistory history;
  MemoryRecency recency;         // every contact of `history`, least recent first
  std::int64_t clear_count = 0;  // the owner's clears from the panel that it already follows
  friend bool operator==(const StoredMemory&, const StoredMemory&) = default;
};

// The file's bytes; nullopt when the protection service refuses.
std::optional<std::string> encode_memory_file(const StoredMemory& memory, platform::Protect& protect);

struct MemoryFileReading {
  enum class Outcome { read, unknown_version, unreadable };
  Outcome outcome = Outcome::unreadable;
  StoredMemory memory;  // empty unless read
  std::string problem;  // for the run log, unless read
};

// Never throws. What it keeps stays within the memory's bounds (kRecordsKept records a
// contact, kContactsKept contacts, user and assistant records only) whatever the file holds.
MemoryFileReading decode_memory_file(const std::string& bytes, platform::Protect& protect);

}  // namespace quelora
