/*
 * Turns a StoredMemory into file bytes and back. The encoder follows the recency list, dumps the
 * contacts as JSON, protects that text and puts a plain version line before it. The decoder checks
 * the first line, the version, the decryption, the JSON and then each contact, and the first
 * failure discards everything read so far. Recency has no field of its own: the order of the
 * contacts carries it, so that order must be kept.
 */
#include "daemon/reply/memory_file.h"

#include <charconv>
#include <nlohmann/json.hpp>

namespace quelora {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kMagic = "quelora-memory ";

MemoryFileReading unreadable(std::string problem) {
  MemoryFileReading reading;
  reading.problem = std::move(problem);
  return reading;
}

// The records a file may hold for one contact: user and assistant texts, the last few.
std::optional<std::vector<ChatMessage>> records_of(const Json& records) {
  if (!records.is_array()) return std::nullopt;
  std::vector<ChatMessage> kept;
  for (const Json& record : records) {
    // A record is a pair such as ["user", "hello"]; a single malformed one makes the whole file
    // unreadable.
    if (!record.is_array() || record.size() != 2 || !record[0].is_string() || !record[1].is_string()) {
      return std::nullopt;
    }
    const std::string role = record[0].get<std::string>();
    if (role != "user" && role != "assistant") return std::nullopt;
    kept.push_back({role, record[1].get<std::string>()});
  }
  if (kept.size() > kRecordsKept) kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(kRecordsKept));
  return kept;
}

}  // namespace

std::optional<std::string> encode_memory_file(const StoredMemory& memory, platform::Protect& protect) {
  Json contacts = Json::array();
  for (const std::string& name : memory.recency) {
    const auto it = memory.history.find(name);
    // A name without history is skipped, and a contact missing from the recency list is not
    // written at all.
    if (it == memory.history.end()) continue;
    Json records = Json::array();
    for (const ChatMessage& record : it->second) records.push_back({record.role, record.content});
    contacts.push_back({{"name", name}, {"records", std::move(records)}});
  }
  const Json body = {{"clear_count", memory.clear_count}, {"contacts", std::move(contacts)}};
  // The replace handler writes invalid UTF-8 as the replacement character; the default handler
  // would throw on it.
  const auto blob = protect.protect(body.dump(-1, ' ', false, Json::error_handler_t::replace));
  if (!blob) return std::nullopt;
  return std::string(kMagic) + std::to_string(kMemoryFileVersion) + "\n" + *blob;
}

MemoryFileReading decode_memory_file(const std::string& bytes, platform::Protect& protect) {
  const auto line_end = bytes.find('\n');
  // The magic holds no line feed, so once it matches, line_end lies at or after its end and the
  // version range below cannot run backwards.
  if (line_end == std::string::npos || bytes.compare(0, kMagic.size(), kMagic) != 0) {
    return unreadable("不是对话记忆文件");
  }
  int version = 0;
  const char* first = bytes.data() + kMagic.size();
  const char* last = bytes.data() + line_end;
  const auto [end, error] = std::from_chars(first, last, version);
  // Requiring end to reach last rejects trailing characters, such as "1x"; an empty version
  // already fails with an error code.
  if (error != std::errc() || end != last) return unreadable("版本号无法识别");
  // The version is judged before decryption, so a file of another format is reported as that and
  // not as damaged.
  if (version != kMemoryFileVersion) {
    MemoryFileReading reading;
    reading.outcome = MemoryFileReading::Outcome::unknown_version;
    reading.problem = "是未知的版本 " + std::to_string(version);
    return reading;
  }
  const auto plain = protect.unprotect(bytes.substr(line_end + 1));
  if (!plain) return unreadable("无法为当前 Windows 用户解密");
  // With exceptions off, a parse failure gives a discarded value, which is not an object and so
  // fails the next check.
  const Json body = Json::parse(*plain, nullptr, false);
  if (!body.is_object() || !body.contains("contacts") || !body["contacts"].is_array() ||
      !body.contains("clear_count") || !body["clear_count"].is_number_integer()) {
    return unreadable("内容已损坏");
  }
  MemoryFileReading reading;
  reading.outcome = MemoryFileReading::Outcome::read;
  reading.memory.clear_count = body["clear_count"].get<std::int64_t>();
  for (const Json& contact : body["contacts"]) {
    if (!contact.is_object() || !contact.contains("name") || !contact["name"].is_string() || !contact.contains("records")) {
      return unreadable("内容已损坏");
    }
    auto records = records_of(contact["records"]);
    if (!records) return unreadable("内容已损坏");
    const std::string name = contact["name"].get<std::string>();
    // For a name listed twice, the later records and the later position win. Marking inside the
    // loop also keeps the contact limit while reading.
    reading.memory.history[name] = std::move(*records);
    mark_most_recent(reading.memory.history, reading.memory.recency, name);
  }
  return reading;
}

}  // namespace quelora
