// The memory file: what it holds comes back as it was, protected for the user; it never
// holds more than the memory's bounds; and a damaged or foreign file is told apart from a
// good one without a throw.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "daemon/reply/memory_file.h"
#include "platform/sim/sim_protect.h"

namespace quelora {
namespace {

// Goes through remember_exchange instead of building the records by hand, so the fixture has the
// shape the memory itself produces. The name "x" is a throwaway key: only the record list under it
// is returned, to be filed under another name.
std::vector<ChatMessage> exchanges(const std::string& tag, int count) {
  ConversationHistory history;
  for (int i = 0; i < count; ++i) remember_exchange(history, "x", tag + "问" + std::to_string(i), tag + "答" + std::to_string(i));
  return history["x"];
}

// Recency names the same two contacts as the history, least recent first, because the round trip
// compares the whole struct. The quotes and line break in one name need escaping in JSON, and a
// clear count of 3 would show if the number were dropped or reset.
StoredMemory two_contacts() {
  StoredMemory memory;
  memory.history["张三"] = exchanges("张", 5);
  memory.history["Bob \"B\"\n"] = exchanges("b", 1);
  memory.recency = {"Bob \"B\"\n", "张三"};
  memory.clear_count = 3;
  return memory;
}

TEST(MemoryFile, ComesBackAsWrittenAndIsProtected) {
  platform::sim::SimProtect protect;
  const StoredMemory memory = two_contacts();
  const auto bytes = encode_memory_file(memory, protect);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_TRUE(bytes->starts_with("quelora-memory 1\n"));
  // Each question stored for 张三 begins with 张问, so finding those bytes would mean the body was
  // written unprotected behind the version line.
  EXPECT_EQ(bytes->find("张问"), std::string::npos) << "a record in the clear";
  const MemoryFileReading reading = decode_memory_file(*bytes, protect);
  ASSERT_EQ(reading.outcome, MemoryFileReading::Outcome::read) << reading.problem;
  EXPECT_EQ(reading.memory, memory);

  // When protection is refused, the encoder must return no bytes at all; falling back to plain
  // text would put the conversations on disk in the clear.
  protect.refuse(true);
  EXPECT_FALSE(encode_memory_file(memory, protect).has_value());
}

TEST(MemoryFile, KeepsTheLastTenRecordsOfTheTwoHundredMostRecentContacts) {
  platform::sim::SimProtect protect;
  // Written by hand beyond the bounds: 12 records for the first contact, 205 contacts.
  nlohmann::json contacts = nlohmann::json::array();
  // Contacts run from c0 to c204 in order of recency. With 200 kept, 205 - 200 = 5 go: c0 to c4.
  // Only c204 has 12 records, and as the most recent contact it survives to show the record bound
  // too.
  for (int i = 0; i < 205; ++i) {
    nlohmann::json records = nlohmann::json::array();
    // Each record is a two-element array of role and text. The text is the record's own index,
    // which lets the test tell which ones were kept.
    for (int r = 0; r < (i == 204 ? 12 : 2); ++r) records.push_back({r % 2 ? "assistant" : "user", std::to_string(r)});
    contacts.push_back({{"name", "c" + std::to_string(i)}, {"records", records}});
  }
  const std::string body = nlohmann::json{{"clear_count", 0}, {"contacts", contacts}}.dump();
  const MemoryFileReading reading = decode_memory_file("quelora-memory 1\n" + *protect.protect(body), protect);
  ASSERT_EQ(reading.outcome, MemoryFileReading::Outcome::read) << reading.problem;
  EXPECT_EQ(reading.memory.history.size(), kContactsKept);
  EXPECT_EQ(reading.memory.recency.front(), "c5") << "the least recent five are dropped";
  EXPECT_FALSE(reading.memory.history.contains("c4"));
  const auto& last = reading.memory.history.at("c204");
  ASSERT_EQ(last.size(), kRecordsKept);
  // Records 0 to 11 cut to the last ten start at "2". That is an even index, so the list still
  // opens with a user record.
  EXPECT_EQ(last.front().content, "2");
}

TEST(MemoryFile, DamagedOrForeignFilesAreToldApart) {
  platform::sim::SimProtect protect;
  const std::string good = *encode_memory_file(two_contacts(), protect);
  const std::string blob_of = "quelora-memory 1\n";
  using Outcome = MemoryFileReading::Outcome;
  // Each row spoils one thing. The version rows keep the protected body of the good file and
  // change only the line before it; the rows built with protect() open correctly and fail later,
  // on their JSON or its contents.
  const struct {
    const char* name;
    std::string bytes;
    Outcome outcome;
  } cases[] = {
      {"empty", "", Outcome::unreadable},
      {"cut short", good.substr(0, good.size() / 2), Outcome::unreadable},
      {"cut in its first line", good.substr(0, 10), Outcome::unreadable},
      {"another file", "{\"whitelist\": []}\n", Outcome::unreadable},
      {"a later version", "quelora-memory 2\n" + good.substr(good.find('\n') + 1), Outcome::unknown_version},
      {"no version number", "quelora-memory x\n" + good.substr(good.find('\n') + 1), Outcome::unreadable},
      {"not protected", blob_of + "{\"clear_count\":0,\"contacts\":[]}", Outcome::unreadable},
      {"not JSON", blob_of + *protect.protect("{\"clear_count\":0,"), Outcome::unreadable},
      {"a system record", blob_of + *protect.protect(R"({"clear_count":0,"contacts":[{"name":"a","records":[["system","x"]]}]})"),
       Outcome::unreadable},
      {"a record that is no pair", blob_of + *protect.protect(R"({"clear_count":0,"contacts":[{"name":"a","records":[["user"]]}]})"),
       Outcome::unreadable},
      {"no clear count", blob_of + *protect.protect(R"({"contacts":[]})"), Outcome::unreadable},
  };
  for (const auto& c : cases) {
    const MemoryFileReading reading = decode_memory_file(c.bytes, protect);
    EXPECT_EQ(reading.outcome, c.outcome) << c.name;
    // Even a file that fails late, on a single bad record, must leave no contacts behind in the
    // result.
    EXPECT_TRUE(reading.memory.history.empty()) << c.name;
    EXPECT_FALSE(reading.problem.empty()) << c.name;
  }
  // Another Windows user's file: the protection service cannot open it.
  protect.refuse(true);
  // These are the bytes of the good file, so only the refusal can make them unreadable. It stays
  // in force on this object, which is why it comes after the table.
  EXPECT_EQ(decode_memory_file(good, protect).outcome, Outcome::unreadable);
}

TEST(ConversationMemory, TheLeastRecentContactIsForgottenBeyondTwoHundred) {
  ConversationHistory history;
  MemoryRecency recency;
  for (std::size_t i = 0; i < kContactsKept; ++i) {
    const std::string name = "c" + std::to_string(i);
    // remember_exchange is not given the recency list, so it cannot tell who is least recent. The
    // bound on contacts takes effect in mark_most_recent, which gets both containers and has to
    // follow each exchange.
    remember_exchange(history, name, "问", "答");
    mark_most_recent(history, recency, name);
  }
  remember_exchange(history, "c0", "又问", "又答");
  mark_most_recent(history, recency, "c0");  // c0 is used again: c1 is now the least recent
  remember_exchange(history, "new", "问", "答");
  mark_most_recent(history, recency, "new");
  // The list was c0 to c199; using c0 again moves it to the back, and "new" makes 201 contacts.
  // The front one, c1, is dropped from both containers, leaving c2, ..., c199, c0, new.
  EXPECT_EQ(history.size(), kContactsKept);
  EXPECT_TRUE(history.contains("c0"));
  EXPECT_FALSE(history.contains("c1"));
  EXPECT_EQ(recency.front(), "c2");
  EXPECT_EQ(recency.back(), "new");
}

}  // namespace
}  // namespace quelora
