/*
 * Checks how fetch_models turns a base URL, a key and the current model into one GET request, and
 * the answer into a list of model names, a notice, or both. A scripted Http object returns a
 * preset response and records the request, so each test can inspect what was sent, or that nothing
 * was.
 */
#include "panel/logic/model_list.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/service_failure.h"

namespace quelora::panel {
namespace {

// Gives the same preset response to every request. last stays empty until send is called, which is
// how a test tells that no request went out.
class ScriptedHttp final : public platform::Http {
 public:
  platform::HttpResponse send(const platform::HttpRequest& request) override {
    last = request;
    return response;
  }
  platform::HttpResponse response;
  std::optional<platform::HttpRequest> last;
};

// The third entry has no id and must be skipped, so this body yields two models.
constexpr const char* kTwoModels =
    R"({"object": "list", "data": [{"id": "deepseek-chat", "object": "model"}, {"id": "deepseek-reasoner"}, {"x": 1}]})";

TEST(ModelList, AsksTheModelsEndpointWithTheKeyAndTheChatDeadlines) {
  ScriptedHttp http;
  http.response = {200, kTwoModels, ""};
  // Surrounding spaces and trailing slashes are removed, a full chat/completions address is turned
  // into its models sibling, and an empty base falls back to the default service.
  const struct {
    const char* base;
    const char* url;
  } cases[] = {
      {" https://h/v1// ", "https://h/v1/models"},
      {"https://h/v1/chat/completions", "https://h/v1/models"},
      {"", "https://api.deepseek.com/v1/models"},
  };
  for (const auto& c : cases) {
    const auto fetch = fetch_models(c.base, " sk-1 ", "deepseek-chat", http);
    ASSERT_TRUE(http.last) << c.base;
    EXPECT_EQ(http.last->method, platform::HttpMethod::get);
    EXPECT_EQ(http.last->url, c.url);
    // The key was passed as " sk-1 ", so it has to be trimmed before it enters the header.
    EXPECT_EQ(http.last->headers.at("Authorization"), "Bearer sk-1");
    EXPECT_EQ(http.last->connect_timeout_seconds, 12.0);
    EXPECT_EQ(http.last->response_timeout_seconds, 12.0);
    EXPECT_EQ(fetch.models, (std::vector<std::string>{"deepseek-chat", "deepseek-reasoner"}));
    EXPECT_FALSE(fetch.notice) << "the current model is served";
  }
}

TEST(ModelList, ACurrentModelTheServiceDoesNotServeIsPointedOut) {
  ScriptedHttp http;
  http.response = {200, kTwoModels, ""};
  const auto fetch = fetch_models("https://h/v1", "sk-1", "mimo-v2.5", http);
  // The mismatch is only a warning: the list is still returned, so the owner can pick a served
  // model from it.
  EXPECT_EQ(fetch.models.size(), 2u);
  ASSERT_TRUE(fetch.notice);
  EXPECT_EQ(fetch.notice->icon, NoticeIcon::warning);
  EXPECT_NE(fetch.notice->text.find("“mimo-v2.5” 不在这个服务提供的 2 个模型之中"), std::string::npos);
}

TEST(ModelList, FailuresAreErrorsInPlainWordsAndOfferNoList) {
  ScriptedHttp http;
  // Three kinds of failure: an HTTP error status, status 0 with a transport failure, and a 200
  // whose body is unusable. An empty but well-formed list belongs to the last kind.
  const struct {
    platform::HttpResponse response;
    const char* says;
  } cases[] = {
      {{401, R"({"error": "bad key"})", ""}, "服务拒绝了 API Key"},
      {{404, "not found", ""}, "这个 API Base URL 下没有模型列表"},
      {{429, "", ""}, "请求过于频繁"},
      {{0, "", "Operation timed out", platform::TransportFailure::timed_out}, "超时"},
      {{0, "", "SSL connect error", platform::TransportFailure::tls}, "TLS"},
      {{0, "", "Could not connect", platform::TransportFailure::no_connection}, "无法连接到服务"},
      {{200, "<html>", ""}, "response is not JSON"},
      {{200, R"({"data": []})", ""}, "模型列表是空的"},
  };
  for (const auto& c : cases) {
    http.response = c.response;
    const auto fetch = fetch_models("https://h/v1", "sk-1", "m", http);
    EXPECT_TRUE(fetch.models.empty()) << c.says;
    ASSERT_TRUE(fetch.notice) << c.says;
    EXPECT_EQ(fetch.notice->title, "错误");
    // rfind with position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(fetch.notice->text.rfind("获取模型列表失败: ", 0), 0u) << fetch.notice->text;
    EXPECT_NE(fetch.notice->text.find(c.says), std::string::npos) << fetch.notice->text;
  }
}

TEST(ModelList, NoKeyAsksNothing) {
  ScriptedHttp http;
  // A key of blanks counts as no key, and for this non-loopback host the request is never sent;
  // the notice mentions the API Key instead.
  const auto fetch = fetch_models("https://h/v1", "  ", "m", http);
  EXPECT_FALSE(http.last);
  ASSERT_TRUE(fetch.notice);
  EXPECT_NE(fetch.notice->text.find("API Key"), std::string::npos);
}

// A local model on the loopback address needs no key: it is asked, with no Authorization.
TEST(ModelList, ALocalModelIsAskedWithoutAKey) {
  ScriptedHttp http;
  http.response = {200, kTwoModels, ""};
  // Loopback is recognised as an IPv4 address, as a host name and as a bracketed IPv6 address,
  // each with a port.
  for (const char* base : {"http://127.0.0.1:11434/v1", "http://localhost:8080/v1", "http://[::1]:8080/v1"}) {
    // Forgets the previous request, so each base has to cause one of its own.
    http.last.reset();
    const auto fetch = fetch_models(base, "", "deepseek-chat", http);
    ASSERT_TRUE(http.last) << base;
    EXPECT_FALSE(http.last->headers.contains("Authorization")) << base;
    EXPECT_EQ(fetch.models.size(), 2u) << base;
  }
}

}  // namespace
}  // namespace quelora::panel
