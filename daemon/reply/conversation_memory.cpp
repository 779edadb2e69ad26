#include "daemon/reply/conversation_memory.h"

namespace quelora {

std::vector<ChatMessage> recent_records(const ConversationHistory& history, const std::string& contact) {
  const auto it = history.find(contact);
  if (it == history.end()) return {};
  const auto& records = it->second;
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

}  // namespace quelora
