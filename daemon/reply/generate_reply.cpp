/*
 * Turns one incoming message into a chat-completions request and the answer into a cleaned reply.
 * generate_ai_reply loads the settings and stops early when a needed key is lacking or the
 * outage's pause is running; otherwise it builds the messages, sends them and has read_reply judge
 * the response. The result feeds the shared outage state: nullopt counts as a failed request,
 * while a reply ends an ongoing outage. The history is only read here.
 */
#include "daemon/reply/generate_reply.h"

#include "common/chat_completion.h"
#include "common/one_line_text.h"
#include "common/settings.h"
#include "common/unicode_text.h"
#include "daemon/reply/clean_reply.h"
#include "daemon/reply/reply_prompt.h"

namespace quelora {
namespace {

constexpr std::size_t kLoggedBodyCharacters = 100;

// The service's own words stay on their one log line (the panel reads the log line by line).
std::string first_characters(const std::string& text, std::size_t count) {
  // Cutting code points rather than bytes keeps a multi-byte character whole: 100 Chinese
  // characters stay intact although they take about 300 bytes of UTF-8.
  const std::u32string points = one_line_text(decode_utf8(text));
  return encode_utf8(std::u32string_view(points).substr(0, count));
}

std::vector<ChatMessage> request_messages(const ReplyContext& ctx, const Settings& settings, const std::string& sender,
                                          const std::string& message_content) {
  const std::string now_time = format_clock_time(ctx.clock.now());
  std::vector<ChatMessage> messages{
      {"system", system_message_content(sender, now_time, persona_for(settings, sender))}};
  // recent_records returns its own vector, so moving from it leaves the stored history intact.
  // With 8 older records the request holds 10 messages, the new one last.
  for (auto& record : recent_records(ctx.history, sender)) messages.push_back(std::move(record));
  messages.push_back({"user", message_content});
  return messages;
}

// The failure in plain words, the first time it occurs in this outage.
void explain_once(const ReplyContext& ctx, const platform::HttpResponse& response) {
  const ServiceFailure failure = classify_service_failure(response);
  const std::string advice = service_failure_advice(failure);
  // The empty check comes first because first_time records the failure as it asks; a failure
  // without advice is not marked as explained.
  if (advice.empty() || !ctx.outage.first_time(failure)) return;
  ctx.log.log(kServiceAdviceMarker + advice);
}

// The cleaned reply of a status-200 answer; nullopt (and a log line) for every failure.
std::optional<std::string> read_reply(const ReplyContext& ctx, const platform::HttpResponse& response) {
  if (!response.error.empty()) {
    ctx.log.log("API Error: " + one_line_text(response.error));
    explain_once(ctx, response);
    return std::nullopt;
  }
  if (response.status != 200) {
    ctx.log.log("API HTTP " + std::to_string(response.status) + ": " +
                first_characters(response.body, kLoggedBodyCharacters));
    explain_once(ctx, response);
    return std::nullopt;
  }
  const ChatResponse parsed = parse_chat_response(response.body);
  // Status 200 can still come with an error in the parsed answer. It gets a log line but no
  // advice, and the nullopt makes the caller count it as a failed request.
  if (!parsed.error.empty()) {
    ctx.log.log("API Error: " + one_line_text(parsed.error));
    return std::nullopt;
  }
  return clean_ai_reply(parsed.content);
}

}  // namespace

std::optional<std::string> generate_ai_reply(const ReplyContext& ctx, const std::string& sender,
                                             const std::string& message_content) {
  const Settings settings = load_daemon_config(ctx.settings_file, ctx.protect);
  const ServiceSettings service = resolve_service_settings(settings);
  if (service.lacks_key()) {
    // True just for the call that starts the outage, so further messages without a key do not
    // repeat the line.
    if (ctx.outage.request_impossible()) {
      ctx.log.log_state(LogState::service_outage, kServiceOutageMarker +
                  std::string("未设置 API Key，无法调用大模型：每位好友最多收到一次兜底回复，填写 Key "
                              "后补上各人最新消息的回复"));
    }
    return std::nullopt;
  }
  // This one reading serves both the due check and the retry time, so a pause counts from before
  // the request: if sending takes 20 seconds, 10 of a 30-second pause remain.
  const double now = ctx.clock.steady();
  if (!ctx.outage.request_due(now)) return std::nullopt;
  const auto messages = request_messages(ctx, settings, sender, message_content);
  ctx.log.log("🤖 正在调用大模型 (" + service.model + ") 回复【" + sender + "】...");
  const auto response = ctx.http.send(chat_request(service.url, service.key, service.model, messages));
  std::optional<std::string> reply = read_reply(ctx, response);
  if (!reply) {
    // The pause runs on steady time, while a Retry-After date can only be compared with the wall
    // clock, hence the two clocks.
    if (ctx.outage.request_failed(now, retry_after_seconds(response.retry_after, ctx.clock.now()))) {
      ctx.log.log_state(LogState::service_outage, kServiceOutageMarker +
                  std::string("大模型服务请求失败：每位好友最多收到一次兜底回复，之后按 30 秒起、最长 10 "
                              "分钟的间隔重试，恢复后补上各人最新消息的回复"));
    }
  } else if (ctx.outage.reply_came_through()) {
    ctx.log.log_state(LogState::service_outage, kServiceRestoredLine);
  }
  return reply;
}

std::optional<std::string> generate_ai_reply(DaemonContext& ctx, const std::string& sender,
                                             const std::string& message_content) {
  // Initialisation goes by position, so these must stay in the member order of ReplyContext.
  const ReplyContext reply_ctx{ctx.files.settings,
                               ctx.os.protect,
                               ctx.os.clock,
                               ctx.os.http,
                               ctx.log,
                               ctx.state.api_conversation_history,
                               ctx.state.service_outage};
  return generate_ai_reply(reply_ctx, sender, message_content);
}

}  // namespace quelora
