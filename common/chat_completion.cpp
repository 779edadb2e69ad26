/*
 * Builds the HTTP requests for a chat service and reads its answers, without sending anything
 * itself. A chat request wraps the JSON body made from the messages, while a models request needs
 * only the base and the key. Both parsers report malformed JSON and missing parts as an error text
 * in the result, so a bad body does not reach the caller as a parse exception.
 */
#include "common/chat_completion.h"

#include <string_view>

#include <nlohmann/json.hpp>

namespace quelora {
namespace {

using OrderedJson = nlohmann::ordered_json;

ChatResponse failure(std::string error) { return ChatResponse{std::nullopt, std::move(error)}; }

// The first choice's message object, or nullptr when the body lacks it.
const nlohmann::json* first_message(const nlohmann::json& root) {
  if (!root.is_object()) return nullptr;
  const auto choices = root.find("choices");
  if (choices == root.end() || !choices->is_array() || choices->empty()) return nullptr;
  const auto& choice = choices->front();
  if (!choice.is_object()) return nullptr;
  const auto message = choice.find("message");
  // Points into the caller's JSON tree, so it is valid only while that tree lives.
  return message != choice.end() && message->is_object() ? &*message : nullptr;
}

}  // namespace

std::string chat_request_body(const std::string& model, const std::vector<ChatMessage>& messages) {
  // The ordered JSON type keeps keys as inserted; the plain one would sort them.
  OrderedJson list = OrderedJson::array();
  for (const auto& m : messages) list.push_back(OrderedJson{{"role", m.role}, {"content", m.content}});
  const OrderedJson body = {{"model", model},
                            {"messages", std::move(list)},
                            {"temperature", kChatTemperature},
                            {"max_tokens", kChatMaxTokens}};
  // Text read off the screen may hold a broken sequence; it must not stop the request.
  return body.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

platform::HttpRequest chat_request(const std::string& url, const std::string& key, const std::string& model,
                                   const std::vector<ChatMessage>& messages) {
  platform::HttpRequest request;
  request.url = url;
  request.headers = {{"Content-Type", "application/json"}};
  if (!key.empty()) request.headers["Authorization"] = "Bearer " + key;
  request.body = chat_request_body(model, messages);
  return request;
}

ChatResponse parse_chat_response(const std::string& body) {
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return failure(std::string("response is not JSON: ") + e.what());
  }
  const nlohmann::json* message = first_message(root);
  if (!message) return failure("response has no choices[0].message");
  const auto content = message->find("content");
  if (content == message->end()) return failure("response has no choices[0].message.content");
  // Null counts as read: content stays nullopt and the error empty, whereas a missing content is
  // an error.
  if (content->is_null()) return ChatResponse{};
  if (!content->is_string()) return failure("choices[0].message.content is not text");
  return ChatResponse{content->get<std::string>(), ""};
}

platform::HttpRequest models_request(const std::string& base, const std::string& key) {
  constexpr std::string_view kChatPath = "/chat/completions";
  std::string root = base;
  while (!root.empty() && root.back() == '/') root.pop_back();
  // The size test comes first because the subtraction would wrap round on a shorter base. With
  // both trims "host/v1/chat/completions/" becomes "host/v1", and the request goes to
  // "host/v1/models".
  if (root.size() >= kChatPath.size() &&
      root.compare(root.size() - kChatPath.size(), kChatPath.size(), kChatPath) == 0) {
    root.resize(root.size() - kChatPath.size());
  }
  platform::HttpRequest request;
  request.method = platform::HttpMethod::get;
  request.url = root + "/models";
  if (!key.empty()) request.headers["Authorization"] = "Bearer " + key;
  return request;
}

ModelList parse_models_response(const std::string& body) {
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return {{}, std::string("response is not JSON: ") + e.what()};
  }
  // A root that is not an object gets the end iterator, and the next test returns before it is
  // dereferenced.
  const auto data = root.is_object() ? root.find("data") : root.end();
  if (!root.is_object() || data == root.end() || !data->is_array()) return {{}, "response has no data list"};
  ModelList list;
  for (const auto& entry : *data) {
    const auto id = entry.is_object() ? entry.find("id") : entry.end();
    // An entry without a text id is skipped, so one odd entry does not lose the rest; a list that
    // ends up empty is no error.
    if (entry.is_object() && id != entry.end() && id->is_string()) list.ids.push_back(id->get<std::string>());
  }
  return list;
}

}  // namespace quelora
