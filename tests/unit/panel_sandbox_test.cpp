/*
 * Checks the single chat request behind the panel's sandbox, with no network and no real waiting.
 * The fixture's run() passes its settings, a message, the scripted HTTP double and the simulated
 * clock to run_sandbox_request. The double records the request and sleeps on that same clock, so a
 * scripted delay shows up as elapsed time in the reply. A test therefore sets http.response before
 * run(), then compares the returned text and inspects http.last.
 */
#include "panel/logic/sandbox.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/service_failure.h"
#include "panel/logic/persona_presets.h"
#include "platform/sim/sim_clock.h"

namespace quelora::panel {
namespace {

// Answers every POST with a scripted response after a scripted delay, and keeps the request.
class ScriptedHttp final : public platform::Http {
 public:
  ScriptedHttp(platform::sim::SimClock& clock) : clock_(clock) {}
  platform::HttpResponse send(const platform::HttpRequest& request) override {
    last = request;
    clock_.sleep(delay);
    return response;
  }
  platform::HttpResponse response;
  double delay = 0.0;
  // Stays empty until the first send, which is how a test proves that nothing was sent.
  std::optional<platform::HttpRequest> last;

 private:
  platform::sim::SimClock& clock_;
};

class SandboxTest : public ::testing::Test {
 protected:
  std::string run(const std::string& message = "在干嘛呢？") {
    return run_sandbox_request(settings, message, http, clock);
  }
  // Dereferences http.last, so it may be called only after a run that really sent a request.
  nlohmann::json sent_body() { return nlohmann::json::parse(http.last->body); }

  platform::sim::SimClock clock;
  // Keeps a reference to clock, so clock must stay declared above it: members are built in
  // declaration order and destroyed in reverse.
  ScriptedHttp http{clock};
  // The blanks around the key and the two slashes ending the base are deliberate: the request must
  // carry "Bearer sk-1" and a URL with a single slash before "chat/completions".
  Settings settings = Settings::parse(R"({"openai_api": {"api_key": " sk-1 ", "api_base": "https://h/v1//",
      "model": "m1", "temperature": 0.7}, "system_prompt": "P"})");
};

TEST_F(SandboxTest, SuccessShowsTheTrimmedReplyAndTheTime) {
  http.response = {200, R"({"choices": [{"message": {"role": "assistant", "content": "  在呢，吃啥？\n"}}]})", ""};
  http.delay = 0.867;
  EXPECT_EQ(run(), "在呢，吃啥？\n\n[⏱️ 耗时: 0.87 秒]");
  EXPECT_EQ(http.last->url, "https://h/v1/chat/completions");
  EXPECT_EQ(http.last->headers.at("Authorization"), "Bearer sk-1");
  EXPECT_EQ(http.last->headers.at("Content-Type"), "application/json");
  EXPECT_EQ(http.last->connect_timeout_seconds, 12.0);
  EXPECT_EQ(http.last->response_timeout_seconds, 12.0);
  // Compared as text rather than as parsed JSON, so the order of the keys is pinned too. The
  // temperature comes from the settings, while max_tokens is not in them.
  EXPECT_EQ(
      http.last->body,
      R"({"model":"m1","messages":[{"role":"system","content":"P"},{"role":"user","content":"在干嘛呢？"}],"temperature":0.7,"max_tokens":1024})");
}

TEST_F(SandboxTest, ElapsedTimeForms) {
  // At most two decimals, rounded, with trailing zeros cut but one decimal kept: 0.867 gives
  // "0.87", 1.5 stays "1.5", and 0.004 rounds to 0.00 and shows as "0.0".
  const struct {
    double seconds;
    const char* shown;
  } cases[] = {{1.5, "1.5"}, {2.0, "2.0"}, {0.867, "0.87"}, {0.004, "0.0"}, {12.345678, "12.35"}, {0.1, "0.1"}};
  for (const auto& c : cases) EXPECT_EQ(format_elapsed(c.seconds), c.shown) << c.seconds;
}

TEST_F(SandboxTest, ServiceErrorsShowStatusAndWholeBodyThenPlainWords) {
  http.response = {401, "{\"error\": {\"message\": \"Authentication Fails\"}}\n", ""};
  // Three line breaks precede the advice: the first belongs to the body, which is shown untrimmed,
  // and the other two separate the advice from it.
  EXPECT_EQ(run(), "❌ API 请求失败 (状态码 401):\n{\"error\": {\"message\": \"Authentication Fails\"}}\n\n\n💡 " +
                       service_failure_advice(ServiceFailure::key_rejected));
  http.response = {500, "oops", ""};
  EXPECT_EQ(run(), "❌ API 请求失败 (状态码 500):\noops") << "no plain words for a failure without a known fix";
  // With status 0 there is no HTTP answer to show, so the transport's error text takes the place
  // of status and body.
  http.response = {0, "", "Could not resolve host: h", platform::TransportFailure::no_connection};
  EXPECT_EQ(run(), "❌ 请求大模型出错: Could not resolve host: h\n\n💡 " +
                       service_failure_advice(ServiceFailure::no_connection));
}

TEST_F(SandboxTest, AnEmptyKeySendsNothing) {
  settings["openai_api"]["api_key"] = "   ";
  EXPECT_EQ(run(), "❌ 请先在【AI 引擎设置】中填入有效的 API Key！");
  EXPECT_FALSE(http.last);
  settings.erase("openai_api");
  EXPECT_EQ(run(), "❌ 请先在【AI 引擎设置】中填入有效的 API Key！");
}

TEST_F(SandboxTest, ALocalModelIsTriedWithoutAKey) {
  settings["openai_api"]["api_key"] = "";
  settings["openai_api"]["api_base"] = "http://127.0.0.1:11434/v1";
  http.response = {200, R"({"choices": [{"message": {"content": "好呀"}}]})", ""};
  // rfind with position 0 is a prefix test; the elapsed time follows the reply and is not compared
  // here.
  EXPECT_EQ(run().rfind("好呀", 0), 0u);
  ASSERT_TRUE(http.last);
  EXPECT_EQ(http.last->url, "http://127.0.0.1:11434/v1/chat/completions");
  EXPECT_FALSE(http.last->headers.contains("Authorization"));
}

TEST_F(SandboxTest, ThePathIsAppendedWhateverTheBaseEndsWith) {
  http.response = {404, "not found", ""};
  settings["openai_api"]["api_base"] = "https://h/v1/chat/completions";
  run();
  // The base is taken literally: one that already ends in the path gets it a second time.
  EXPECT_EQ(http.last->url, "https://h/v1/chat/completions/chat/completions");
  settings["openai_api"].erase("api_base");
  settings["openai_api"].erase("model");
  run();
  EXPECT_EQ(http.last->url, std::string(kDefaultServiceBase) + "/chat/completions");
  EXPECT_EQ(sent_body()["model"], "deepseek-chat");
}

TEST_F(SandboxTest, PromptFallsBackToTheDefaultPresetOnlyWhenMissing) {
  http.response = {200, R"({"choices": [{"message": {"content": "x"}}]})", ""};
  settings["system_prompt"] = "";
  run();
  // An empty prompt is a stored choice and is sent as it is; the preset steps in once the key is
  // gone.
  EXPECT_EQ(sent_body()["messages"][0]["content"], "");
  settings.erase("system_prompt");
  run();
  EXPECT_EQ(sent_body()["messages"][0]["content"], DEFAULT_PROMPTS[0].text);
  EXPECT_EQ(sent_body()["messages"].size(), 2u);
}

TEST_F(SandboxTest, FailuresAfterSendingShowTheRequestError) {
  const struct {
    platform::HttpResponse response;
    const char* contains;
  } cases[] = {
      {{0, "", "timed out"}, "❌ 请求大模型出错: timed out"},
      {{200, "<html>", ""}, "❌ 请求大模型出错: response is not JSON"},
      {{200, R"({"choices": []})", ""}, "❌ 请求大模型出错: response has no choices[0].message"},
      {{200, R"({"choices": [{"message": {"content": null}}]})", ""}, "❌ 请求大模型出错: "},
  };
  for (const auto& c : cases) {
    http.response = c.response;
    const auto out = run();
    // Compares the beginning only, so the null content row fixes the error prefix but not the
    // wording after it.
    EXPECT_EQ(out.rfind(c.contains, 0), 0u) << out;
  }
}

TEST_F(SandboxTest, OnlyABlankMessageIsRefused) {
  EXPECT_EQ(sandbox_message("  \t "), "");
  // The leading blank here is a full-width space, which must be trimmed like an ASCII one.
  EXPECT_EQ(sandbox_message("　你好 "), "你好");
  EXPECT_EQ(empty_message_notice(), (Notice{NoticeIcon::warning, "提示", "请输入发送内容！"}));
}

}  // namespace
}  // namespace quelora::panel
