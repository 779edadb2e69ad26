// The libcurl client and reply generation against the mock chat service on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>

#include <nlohmann/json.hpp>

#include "common/chat_completion.h"
#include "daemon/reply/generate_reply.h"
#include "platform/native/http_curl.h"
#include "tests/support/mock_chat_service.h"
#include "tests/support/temp_dir.h"

namespace quelora {
namespace {

using nlohmann::json;
using test_chat::MockChatService;

// Appears in every request; must never show up in the run log or on standard output.
constexpr const char* kKey = "sk-quelora-distinctive-4b9e2f7a61";

class WallClock final : public platform::Clock {
 public:
  double now() override { return 1797325500.0; }
  double steady() override { return 0.0; }
  void sleep(double) override {}
};

class ClearProtect final : public platform::Protect {
 public:
  std::optional<std::string> protect(const std::string& plain) override { return plain; }
  std::optional<std::string> unprotect(const std::string& blob) override { return blob; }
};

// Gives every request one response deadline, so deadline behaviour is tested in seconds.
class ResponseDeadline final : public platform::Http {
 public:
  ResponseDeadline(platform::Http& inner, double seconds) : inner_(inner), seconds_(seconds) {}
  platform::HttpResponse send(const platform::HttpRequest& request) override {
    auto limited = request;
    limited.response_timeout_seconds = seconds_;
    return inner_.send(limited);
  }

 private:
  platform::Http& inner_;
  double seconds_;
};

std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One plain and one self-signed HTTPS mock for the whole suite.
class MockServices : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tls_dir = std::make_unique<TempDir>();
    const auto tls = test_chat::make_self_signed_certificate(tls_dir->path());
    plain = std::make_unique<MockChatService>();
    secure = std::make_unique<MockChatService>(&tls);
  }
  static void TearDownTestSuite() {
    secure.reset();
    plain.reset();
    tls_dir.reset();
  }

  static inline std::unique_ptr<TempDir> tls_dir;
  static inline std::unique_ptr<MockChatService> plain;
  static inline std::unique_ptr<MockChatService> secure;
  platform::CurlHttpClient curl;
};

TEST_F(MockServices, PostsHeadersAndBodyAsGiven) {
  const std::vector<ChatMessage> messages{{"system", "人设"}, {"user", "在干嘛呢？晚上一起吃个饭不？"}};
  const auto request = chat_request(plain->base_url() + "/v1/chat/completions", kKey, "deepseek-chat", messages);
  const auto response = curl.send(request);
  ASSERT_TRUE(response.ok()) << response.error;
  EXPECT_EQ(response.status, 200);
  const auto reply = parse_chat_response(response.body);
  ASSERT_TRUE(reply.content.has_value()) << reply.error;
  EXPECT_NE(reply.content->find("在干嘛呢？晚上一起吃个饭不？"), std::string::npos);

  const auto received = plain->received().back();
  EXPECT_EQ(received["path"], "/v1/chat/completions");
  EXPECT_EQ(received["headers"]["Authorization"], std::string("Bearer ") + kKey);
  EXPECT_EQ(received["headers"]["Content-Type"], "application/json");
  EXPECT_EQ(received["body"], json::parse(request.body));
}

TEST_F(MockServices, ARateLimitCarriesTheWaitTheServiceAsksFor) {
  const auto busy = curl.send(chat_request(plain->base_url() + "/status-429/chat/completions", kKey, "m", {}));
  EXPECT_EQ(busy.status, 429);
  EXPECT_EQ(busy.retry_after, "60");
  const auto down = curl.send(chat_request(plain->base_url() + "/status-500/chat/completions", kKey, "m", {}));
  EXPECT_EQ(down.retry_after, "");
}

TEST_F(MockServices, SelfSignedCertificateIsRefused) {
  const auto response = curl.send(chat_request(secure->base_url() + "/v1/chat/completions", kKey, "m", {}));
  EXPECT_EQ(response.status, 0);
  EXPECT_NE(response.error.find("certificate"), std::string::npos) << response.error;
}

TEST_F(MockServices, DefaultDeadlineEndsAResponseThatTricklesBlankLines) {
  // The server trickles for 40 s and then sends a valid reply: only the 12 s response
  // deadline can end this call with an error.
  const auto response = curl.send(chat_request(plain->base_url() + "/trickle-40/chat/completions", kKey, "m", {}));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.error, "no complete response within 12 s") << response.body.size() << " body bytes received";
  EXPECT_EQ(response.body.find("chatcmpl"), std::string::npos);
}

TEST_F(MockServices, ConnectTimeOutEndsAnUnansweredConnection) {
  test_chat::StalledListener stalled;
  auto request =
      chat_request("http://127.0.0.1:" + std::to_string(stalled.port()) + "/v1/chat/completions", kKey, "m", {});
  request.connect_timeout_seconds = 1.0;
  request.response_timeout_seconds = 30.0;
  const auto response = curl.send(request);
  EXPECT_EQ(response.status, 0);
  // curl's wording varies between versions: "Connection timed out after …" or "Failed to
  // connect … after 1000 ms: Timeout was reached".
  EXPECT_THAT(response.error,
              ::testing::AllOf(::testing::HasSubstr("onnect"), ::testing::ContainsRegex("[Tt]imeout|timed out")));
}

TEST_F(MockServices, ALocalServiceWithoutKeyGetsTheRequestWithoutAuthorization) {
  TempDir dir;
  WallClock clock;
  ClearProtect protect;
  RunLog log{dir.path() / "quelora_bot_dev.log", clock};
  ConversationHistory history;
  ServiceOutage outage;
  const auto settings_file = dir.path() / "quelora_config_dev.json";
  std::ofstream(settings_file, std::ios::binary)
      << json{{"openai_api", {{"api_key", ""}, {"api_base", plain->base_url() + "/v1"}}}}.dump();
  const ReplyContext ctx{settings_file, protect, clock, curl, log, history, outage};

  EXPECT_EQ(generate_ai_reply(ctx, "张三", "在吗"), "收到～你说的「在吗」我看到了，等我忙完细聊哈");
  const auto received = plain->received().back();
  EXPECT_EQ(received["body"]["messages"].back()["content"], "在吗");
  EXPECT_FALSE(received["headers"].contains("Authorization")) << received["headers"].dump();
}

enum class Endpoint { plain, secure, refused };

struct ScenarioCase {
  const char* name;
  Endpoint endpoint;
  std::string path;
  std::optional<std::string> reply;  // expected result of generate_ai_reply
  std::string log_line;  // the last log line's start (whole when it ends in CR LF); "" when only the call is logged
  // The response deadline: short only where it is what the case shows, so an answer that is
  // merely slowed by a busy machine is never cut off.
  double response_seconds = platform::HttpRequest{}.response_timeout_seconds;
};

// The case's name, so test names stay the same from build to build (the default is a byte dump).
void PrintTo(const ScenarioCase& scenario, std::ostream* out) { *out << scenario.name; }

class ReplyScenario : public MockServices, public ::testing::WithParamInterface<ScenarioCase> {
 protected:
  std::string base_url() const {
    switch (GetParam().endpoint) {
      case Endpoint::plain:
        return plain->base_url();
      case Endpoint::secure:
        return secure->base_url();
      case Endpoint::refused:
        break;
    }
    return "http://127.0.0.1:" + std::to_string(test_chat::unused_local_port());
  }

  TempDir dir;
  WallClock clock;
  ClearProtect protect;
  ResponseDeadline http{curl, GetParam().response_seconds};
  RunLog log{dir.path() / "quelora_bot_dev.log", clock};
  ConversationHistory history;
  ServiceOutage outage;
};

TEST_P(ReplyScenario, EndsInTheReplyOrTheFallbackWithItsLogLine) {
  const auto settings_file = dir.path() / "quelora_config_dev.json";
  std::ofstream(settings_file, std::ios::binary)
      << json{{"openai_api", {{"api_key", kKey}, {"api_base", base_url() + GetParam().path}}}}.dump();
  const ReplyContext ctx{settings_file, protect, clock, http, log, history, outage};

  ::testing::internal::CaptureStdout();
  const std::optional<std::string> reply = generate_ai_reply(ctx, "张三", "晚上吃饭吗");
  const std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(reply, GetParam().reply);
  const std::string log_text = read_all(dir.path() / "quelora_bot_dev.log");
  // The line after the request's: the failure (plain words may follow it), or none.
  const auto call_at = log_text.rfind("] 🤖 正在调用大模型");
  ASSERT_NE(call_at, std::string::npos) << log_text;
  const std::string after_call = log_text.substr(log_text.find("\r\n", call_at) + 2);
  if (GetParam().log_line.empty()) {
    EXPECT_EQ(after_call, "") << log_text;
  } else {
    const std::string next_line = after_call.substr(0, after_call.find("\r\n") + 2);
    EXPECT_NE(next_line.find("] " + GetParam().log_line), std::string::npos) << log_text;
  }
  EXPECT_TRUE(history.empty()) << "remembered only once a send was seen";
  EXPECT_EQ(log_text.find(kKey), std::string::npos);
  EXPECT_EQ(out.find(kKey), std::string::npos);
}

const std::optional<std::string> kNoReply;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyScenario,
    ::testing::Values(
        ScenarioCase{"Normal", Endpoint::plain, "/v1", "收到～你说的「晚上吃饭吗」我看到了，等我忙完细聊哈", ""},
        ScenarioCase{"Think", Endpoint::plain, "/think/v1/", "好呀，晚上七点老地方见！", ""},
        ScenarioCase{"ThinkOnly", Endpoint::plain, "/think-only/v1/chat/completions", "", ""},
        ScenarioCase{
            "Status401", Endpoint::plain, "/status-401", kNoReply,
            // The body's first 100 characters and nothing more.
            R"(API HTTP 401: {"error": {"message": "Authentication Fails, your api key is invalid", "type": "authentication_error)"
            "\r\n"},
        ScenarioCase{"Status429", Endpoint::plain, "/status-429", kNoReply, "API HTTP 429: {\"error\""},
        ScenarioCase{"Status500", Endpoint::plain, "/status-500", kNoReply, "API HTTP 500: {\"error\""},
        ScenarioCase{"InvalidJson", Endpoint::plain, "/invalid-json", kNoReply, "API Error: response is not JSON"},
        ScenarioCase{"MissingChoices", Endpoint::plain, "/no-choices", kNoReply,
                     "API Error: response has no choices[0].message"},
        // The server takes 30 s, twenty times the deadline, so only the deadline can end these.
        ScenarioCase{"SlowerThanTheDeadline", Endpoint::plain, "/slow-30", kNoReply,
                     "API Error: no complete response within 1.5 s", 1.5},
        ScenarioCase{"TricklingBlankLines", Endpoint::plain, "/trickle-30", kNoReply,
                     "API Error: no complete response within 1.5 s", 1.5},
        ScenarioCase{"ConnectionRefused", Endpoint::refused, "/v1", kNoReply, "API Error: "},
        ScenarioCase{"SelfSignedHttps", Endpoint::secure, "/v1", kNoReply, "API Error: SSL certificate problem"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelora
