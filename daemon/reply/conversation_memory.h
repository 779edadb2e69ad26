// Per-contact memory of recent exchanges, kept for the life of the daemon process (and in a
// file across restarts when the owner wants it).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/chat_message.h"

namespace quelora {

// contact -> "user"/"assistant" records, oldest first
using ConversationHistory = std::map<std::string, std::vector<ChatMessage>>;

inline constexpr std::size_t kRecordsPerRequest = 8;
inline constexpr std::size_t kRecordsKept = 10;
inline constexpr std::size_t kContactsKept = 200;

// The remembered contacts by their last exchange, least recent first.
using MemoryRecency = std::vector<std::string>;

// The contact's last kRecordsPerRequest records, oldest first (all of them when fewer).
std::vector<ChatMessage> recent_records(const ConversationHistory& history, const std::string& contact);

// Appends the exchange as a user and an assistant record and keeps the last kRecordsKept.
void remember_exchange(ConversationHistory& history, const std::string& contact, const std::string& message,
                       const std::string& reply);

// Forgets the least recent contacts beyond kContactsKept.
void forget_least_recent(ConversationHistory& history, MemoryRecency& recency);

// Makes `contact` the most recent and forgets the least recent contacts beyond kContactsKept.
void mark_most_recent(ConversationHistory& history, MemoryRecency& recency, const std::string& contact);

}  // namespace quelora
