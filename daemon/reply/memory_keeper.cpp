/*
 * Keeps the remembered conversations, the memory file and the panel's clear count in agreement.
 * keep_memory_in_step takes over the current count, forgets everything when it changed and loads
 * the file once; remember_sent_exchange adds to the memory and rewrites the whole file. Both work
 * on the shared history and memory_keeping. The clear count is stored in the file, so that a later
 * start can tell whether a clear came after it.
 */
#include "daemon/reply/memory_keeper.h"

#include <stdexcept>
#include <system_error>

#include "common/atomic_write.h"
#include "daemon/reply/memory_file.h"
#include "platform/shared_file.h"

namespace quelora {

namespace {

void save_memory_file(DaemonContext& ctx) {
  MemoryKeeping& keeping = ctx.state.memory_keeping;
  std::string failure;
  const StoredMemory memory{ctx.state.api_conversation_history, keeping.recency, keeping.clear_count_seen.value_or(0)};
  if (const auto bytes = encode_memory_file(memory, ctx.os.protect)) {
    try {
      write_file_replacing(ctx.files.memory, *bytes);
    } catch (const std::runtime_error& e) {
      failure = e.what();
    }
  } else {
    failure = "无法为当前 Windows 用户加密";
  }
  if (failure.empty()) {
    // A successful save re-arms the warning: a run of failures logs one line, and a new run after
    // a success logs another.
    keeping.write_failure_logged = false;
  } else if (!keeping.write_failure_logged) {
    keeping.write_failure_logged = true;
    ctx.log.log("⚠️ [对话记忆] 无法写入 " + std::string(kMemoryFileName) + "（" + failure + "），对话记忆只保留到本次退出");
  }
}

// The file's memory when it can be used; an unusable file is moved out of the way once.
void load_memory_file(DaemonContext& ctx, const DaemonSettings& settings) {
  const auto bytes = platform::read_shared_file(ctx.files.memory);
  if (!bytes) return;
  MemoryFileReading reading = decode_memory_file(*bytes, ctx.os.protect);
  if (reading.outcome != MemoryFileReading::Outcome::read) {
    std::error_code error;
    // Renaming keeps the next save from overwriting the unusable content. The error_code overload
    // does not throw, so the daemon goes on and the log line tells whether the rename worked.
    std::filesystem::rename(ctx.files.memory, set_aside_memory_file(ctx.files.memory), error);
    ctx.log.log("⚠️ [对话记忆] " + std::string(kMemoryFileName) + " " + reading.problem +
                (error ? "，也无法改名另存" : "，已改名为 " + path_to_utf8(set_aside_memory_file(ctx.files.memory).filename()) + " 另存") +
                "：本次从空白的对话记忆开始");
    return;
  }
  // Cleared on the panel while no daemon ran (or before this file was written).
  if (reading.memory.clear_count != settings.memory_clear_count) return;
  MemoryKeeping& keeping = ctx.state.memory_keeping;
  ConversationHistory& history = ctx.state.api_conversation_history;
  MemoryRecency older;
  for (const std::string& contact : reading.memory.recency) {
    // What this run already remembers is newer than the file.
    if (history.contains(contact)) continue;
    history[contact] = reading.memory.history[contact];
    older.push_back(contact);
  }
  // Contacts known only from the file go before those of this run: a file with A, B, C and a run
  // that remembers B give A, C, B.
  keeping.recency.insert(keeping.recency.begin(), older.begin(), older.end());
  // The merged list may exceed the limit; trimming from the front drops the file's oldest contacts
  // first.
  forget_least_recent(history, keeping.recency);
  ctx.log.log("🧠 [对话记忆] 已载入 " + std::to_string(reading.memory.recency.size()) + " 位好友的对话记忆");
}

}  // namespace

std::filesystem::path set_aside_memory_file(const std::filesystem::path& memory_file) {
  std::filesystem::path aside = memory_file;
  aside += ".bad";
  return aside;
}

void keep_memory_in_step(DaemonContext& ctx, const DaemonSettings& settings) {
  MemoryKeeping& keeping = ctx.state.memory_keeping;
  // On the first call no count has been seen, so nothing is cleared here; a clear made between
  // runs is caught when the file's count is compared.
  const bool cleared = keeping.clear_count_seen && *keeping.clear_count_seen != settings.memory_clear_count;
  // This must precede the save below: an emptied file with the old count would be ignored at the
  // next start.
  keeping.clear_count_seen = settings.memory_clear_count;
  if (cleared) {
    ctx.state.api_conversation_history.clear();
    keeping.recency.clear();
    ctx.log.log("🧹 [对话记忆] 已按控制中心的要求清除所有好友的对话记忆");
    if (settings.remember_across_restarts) save_memory_file(ctx);
  }
  if (settings.remember_across_restarts && !keeping.file_loaded) {
    // Set before loading, so an unusable file is not tried again in this run. Turning the setting
    // on later still loads the file once.
    keeping.file_loaded = true;
    load_memory_file(ctx, settings);
  }
}

void remember_sent_exchange(DaemonContext& ctx, const DaemonSettings& settings, const std::string& contact,
                            const std::string& message, const std::string& reply) {
  remember_exchange(ctx.state.api_conversation_history, contact, message, reply);
  mark_most_recent(ctx.state.api_conversation_history, ctx.state.memory_keeping.recency, contact);
  if (settings.remember_across_restarts) save_memory_file(ctx);
}

}  // namespace quelora
