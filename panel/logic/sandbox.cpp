/*
 * Sends one chat request built from the settings and turns each outcome it checks into display
 * text. The checks run from transport failure to HTTP status to the parsed body, and the first to
 * fail decides the text. The first two have the whole response at hand, so they can add plain-word
 * advice.
 */
#include "panel/logic/sandbox.h"

#include <cmath>

#include "common/chat_completion.h"
#include "common/service_failure.h"
#include "common/unicode_text.h"
#include "panel/logic/decimal_text.h"
#include "panel/logic/persona_presets.h"

namespace quelora::panel {
namespace {

// The fallback covers only a missing key or a parent that is not an object. A stored value that is
// not text comes back in its JSON form, so null gives "null".
std::string string_member(const Settings& object, const char* key, std::string_view fallback) {
  if (!object.is_object() || !object.contains(key)) return std::string(fallback);
  const auto& value = object.at(key);
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// The request path starts with its own slash, so a base ending in one would otherwise give a
// double slash.
std::string without_trailing_slashes(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string request_error(const std::string& description) { return "❌ 请求大模型出错: " + description; }

// The service's failure in plain words after the output's own text, when there are any.
std::string with_advice(std::string text, const platform::HttpResponse& response) {
  const std::string advice = service_failure_advice(classify_service_failure(response));
  return advice.empty() ? text : text + "\n\n💡 " + advice;
}

}  // namespace

Notice empty_message_notice() { return {NoticeIcon::warning, "提示", "请输入发送内容！"}; }

std::string sandbox_message(std::string_view entry_text) { return std::string(trim_white_space(entry_text)); }

// For example, 1.2345 becomes 123.45, rounds to 123 and is shown as 1.23.
std::string format_elapsed(double seconds) { return format_decimal(std::round(seconds * 100.0) / 100.0); }

std::string run_sandbox_request(const Settings& settings, const std::string& message, platform::Http& http,
                                platform::Clock& clock) {
  const double started = clock.steady();
  const Settings api = settings.contains("openai_api") ? settings.at("openai_api") : Settings::object();
  const std::string key(trim_white_space(string_member(api, "api_key", "")));
  const std::string base = without_trailing_slashes(string_member(api, "api_base", kDefaultServiceBase));
  const std::string model = string_member(api, "model", kDefaultModel);
  // A service on this machine may run without a key; for any other base an empty or blank key ends
  // the run before anything is sent.
  if (key.empty() && !is_loopback_url(base)) return "❌ 请先在【AI 引擎设置】中填入有效的 API Key！";

  const std::string prompt = string_member(settings, "system_prompt", DEFAULT_PROMPTS[0].text);
  const auto response =
      http.send(chat_request(base + "/chat/completions", key, model, {{"system", prompt}, {"user", message}}));
  if (!response.ok())
    return with_advice(request_error(response.error.empty() ? "no response" : response.error), response);
  if (response.status != 200) {
    return with_advice("❌ API 请求失败 (状态码 " + std::to_string(response.status) + "):\n" + response.body, response);
  }
  const auto answer = parse_chat_response(response.body);
  if (!answer.error.empty()) return request_error(answer.error);
  if (!answer.content) return request_error("choices[0].message.content is null");
  const std::string reply(trim_white_space(*answer.content));
  // The steady clock keeps a change of the system time out of the figure, which covers the whole
  // run including the parsing.
  return reply + "\n\n[⏱️ 耗时: " + format_elapsed(clock.steady() - started) + " 秒]";
}

}  // namespace quelora::panel
