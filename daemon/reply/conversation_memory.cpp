/*
 * Stores each contact's recent exchanges and bounds both their length and the number of contacts.
 * A caller appends an exchange, then marks its contact most recent, which also drops the surplus
 * contacts. History and recency must name the same contacts, because eviction finds its victims
 * through the recency list alone.
 */
#include "daemon/reply/conversation_memory.h"

#include <algorithm>

namespace quelora {

std::vector<ChatMessage> recent_records(const ConversationHistory& history, const std::string& contact) {
  const auto it = history.find(contact);
  if (it == history.end()) return {};
  const auto& records = it->second;
  // Comparing first keeps the unsigned subtraction from wrapping; 10 stored records give a skip of
  // 2.
  const std::size_t skip = records.size() > kRecordsPerRequest ? records.size() - kRecordsPerRequest : 0;
  return {records.begin() + static_cast<std::ptrdiff_t>(skip), records.end()};
}

void remember_exchange(ConversationHistory& history, const std::string& contact, const std::string& message,
                       const std::string& reply) {
  auto& records = history[contact];
  records.push_back({"user", message});
  records.push_back({"assistant", reply});
  if (records.size() > kRecordsKept) {
    records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(kRecordsKept));
  }
}

void forget_least_recent(ConversationHistory& history, MemoryRecency& recency) {
  while (recency.size() > kContactsKept) {
    history.erase(recency.front());
    recency.erase(recency.begin());
  }
}

void mark_most_recent(ConversationHistory& history, MemoryRecency& recency, const std::string& contact) {
  // Removing the old entry keeps names unique; a stale duplicate at the front would evict a
  // contact that is still recent.
  recency.erase(std::remove(recency.begin(), recency.end(), contact), recency.end());
  recency.push_back(contact);
  forget_least_recent(history, recency);
}

}  // namespace quelora
