// The memory file reader on arbitrary bytes, as a damaged disk or another program may leave
// the file: it never throws, what it keeps stays within the memory's bounds, and what it read
// is written and read back unchanged. The protection is a pass-through here, so the fuzzer
// reaches the memory's own text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "daemon/reply/memory_file.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

class PassThroughProtect final : public quelora::platform::Protect {
 public:
  std::optional<std::string> protect(const std::string& plain) override { return plain; }
  std::optional<std::string> unprotect(const std::string& blob) override { return blob; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PassThroughProtect protect;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const quelora::MemoryFileReading reading = quelora::decode_memory_file(bytes, protect);
  using Outcome = quelora::MemoryFileReading::Outcome;
  if (reading.outcome != Outcome::read) {
    require(reading.memory.history.empty() && !reading.problem.empty());
    return 0;
  }
  const quelora::StoredMemory& memory = reading.memory;
  require(memory.history.size() <= quelora::kContactsKept && memory.recency.size() == memory.history.size());
  for (const auto& [contact, records] : memory.history) {
    require(records.size() <= quelora::kRecordsKept);
    for (const quelora::ChatMessage& record : records) require(record.role == "user" || record.role == "assistant");
  }
  const auto again = quelora::encode_memory_file(memory, protect);
  require(again.has_value());
  const quelora::MemoryFileReading reread = quelora::decode_memory_file(*again, protect);
  require(reread.outcome == Outcome::read && reread.memory == memory);
  return 0;
}
