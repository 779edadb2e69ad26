/*
 * Runs generate_ai_reply against a fake HTTP service, a hand-moved clock and a settings file in a
 * temporary directory. A test writes settings, queues answers, asks for a reply, then examines the
 * recorded request, the returned text, the conversation history and the log file. An absent result
 * means that no reply could be obtained, while an empty string means that the service answered
 * with nothing to say; the tests keep the two apart. History and outage state are shared through
 * one ReplyContext, so a test's calls build on each other and their order matters.
 */
#include "daemon/reply/generate_reply.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"

namespace quelora {
namespace {

using nlohmann::json;

// An unmistakable value, so that the failure tests can search the whole log for it and prove that
// it was not written there.
constexpr const char* kKey = "sk-quelora-unit-7c1e5a0d93";
// 2026-12-15 09:05:00 UTC.
constexpr double kNow = 1797325500.0;

// Wall time stands still while steady time moves only when a test sets steady_seconds. Prompts and
// log stamps are therefore repeatable, and a pause between requests can be crossed exactly at its
// edge without waiting.
class FixedClock final : public platform::Clock {
 public:
  double now() override { return kNow; }
  double steady() override { return steady_seconds; }
  void sleep(double) override {}
  double steady_seconds = 0.0;
};

// Keys in these settings files are stored in the clear, so nothing is ever unprotected.
class ClearProtect final : public platform::Protect {
 public:
  std::optional<std::string> protect(const std::string& plain) override { return plain; }
  std::optional<std::string> unprotect(const std::string& blob) override { return blob; }
};

// Records every request and answers from a queue (a plain "好的" when it runs dry).
class RecordingHttp final : public platform::Http {
 public:
  std::vector<platform::HttpRequest> requests;
  std::deque<platform::HttpResponse> answers;

  // The request is recorded before an answer is chosen, so failed calls count in requests too.
  // Answers leave the queue in the order they were added, one for each request; a call that sends
  // nothing consumes none.
  platform::HttpResponse send(const platform::HttpRequest& request) override {
    requests.push_back(request);
    if (answers.empty()) return reply_with("好的");
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }

  // Takes JSON rather than a string so that a test can also send null as the content.
  static platform::HttpResponse reply_with(const json& content) {
    // The braces decide the shape: a list made up only of pairs that start with a string becomes
    // an object, and the extra pair of braces around it makes choices an array of one element.
    const json body = {{"choices", {{{"index", 0}, {"message", {{"role", "assistant"}, {"content", content}}}}}}};
    return {200, body.dump(), ""};
  }
};

}  // namespace

// Stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup in the namespace of ChatMessage, which does not look into an unnamed namespace nested
// there. Without it, a failed comparison would print raw bytes instead of role and text.
void PrintTo(const ChatMessage& m, std::ostream* out) { *out << m.role << ": " << m.content; }

namespace {

// Binary mode keeps the log's "\r\n" as written. A file that cannot be opened reads as empty text.
std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The search resumes one byte after each hit, so overlapping hits count too: "aa" occurs twice in
// "aaa". The part must not be empty, since an empty one matches at every position.
int occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::vector<ChatMessage> exchange(const std::string& message, const std::string& reply) {
  return {{"user", message}, {"assistant", reply}};
}

// The order of the members matters: the paths need dir, log needs log_file and clock, and ctx
// needs all that stand above it. As dir comes first it is destroyed last, after the log that
// writes into it.
class GenerateReply : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied into a string because the setenv below may invalidate the pointer from getenv. An
    // unset variable stays distinct from an empty one, so that TearDown can restore either.
    saved_tz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    // The prompt states the local time. With UTC fixed, kNow reads as 09:05 on every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    write_settings({{"api_url", "https://chat.example/v1"}, {"api_key", kKey}});
  }
  void TearDown() override {
    if (saved_tz_) {
      setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // Replaces the whole file, so settings from SetUp, the key included, are gone unless they are
  // passed again. The temporary stream closes at the end of the statement, which puts the text on
  // disk before the next reply reads it.
  void write_settings(const json& settings) { std::ofstream(settings_file, std::ios::binary) << settings.dump(); }

  std::optional<std::string> reply(const std::string& sender, const std::string& message) {
    return generate_ai_reply(ctx, sender, message);
  }

  // A reply whose send was seen, which the dispatcher then remembers.
  std::string reply_and_send(const std::string& sender, const std::string& message) {
    std::string answer = reply(sender, message).value_or("");
    remember_exchange(history, sender, message, answer);
    return answer;
  }

  // Needs at least one recorded request, since back() on an empty vector is undefined. After a
  // call that sent nothing, it still shows the request before it.
  json last_body() const { return json::parse(http.requests.back().body); }

  std::vector<ChatMessage> last_messages() const {
    const json body = last_body();
    std::vector<ChatMessage> messages;
    for (const auto& m : body["messages"]) messages.push_back({m["role"], m["content"]});
    return messages;
  }

  // Reads the file anew on each call; a copy taken earlier does not show lines logged since.
  std::string log_text() const { return read_all(log_file); }

  TempDir dir;
  std::filesystem::path settings_file = dir.path() / "quelora_config_dev.json";
  std::filesystem::path log_file = dir.path() / "quelora_bot_dev.log";
  FixedClock clock;
  ClearProtect protect;
  RecordingHttp http;
  RunLog log{log_file, clock};
  ConversationHistory history;
  ServiceOutage outage;
  ReplyContext ctx{settings_file, protect, clock, http, log, history, outage};

 private:
  std::optional<std::string> saved_tz_;
};

TEST_F(GenerateReply, FirstRequestCarriesTheSystemAndTheUserMessage) {
  EXPECT_EQ(reply("张三", "在干嘛呢？"), "好的");
  ASSERT_EQ(http.requests.size(), 1u);
  const auto& request = http.requests[0];
  EXPECT_EQ(request.url, "https://chat.example/v1/chat/completions");
  EXPECT_EQ(request.headers.at("Authorization"), std::string("Bearer ") + kKey);
  EXPECT_EQ(request.headers.at("Content-Type"), "application/json");
  const std::vector<ChatMessage> expected{
      {"system",
       "你现在是微信账号的主人本人（真实真人），正在微信上与好友【张三】聊天。当前时间是09:05。\n"
       "【专属人设风格】：幽默风趣、随和自然的真实好友\n"
       "【对话规则】：直接输出发给对方的一句中文，口语化自然、简练得体。严禁括号描写心理活动，严禁透露AI身份。"},
      {"user", "在干嘛呢？"}};
  // Compares the complete list, so an extra message or a changed word in the prompt fails the
  // test. The prompt's wording is thus fixed here and has to be changed together with the code
  // that builds it.
  EXPECT_EQ(last_messages(), expected);
  EXPECT_EQ(last_body()["model"], "deepseek-chat");
  EXPECT_EQ(last_body()["temperature"], 0.7);
  EXPECT_EQ(last_body()["max_tokens"], 1024);
  // The search starts at the bracket that closes the time stamp and runs to the line end, so the
  // message is checked in full without repeating the time.
  EXPECT_NE(log_text().find("] 🤖 正在调用大模型 (deepseek-chat) 回复【张三】...\r\n"),
            std::string::npos);
}

// Compares positions in the raw text because parsing would lose the order: nlohmann::json keeps an
// object's members sorted by name, which would put max_tokens first and content before role.
TEST_F(GenerateReply, BodyMembersStandInWireOrder) {
  reply("张三", "hi");
  const std::string& body = http.requests[0].body;
  EXPECT_LT(body.find("\"model\""), body.find("\"messages\""));
  EXPECT_LT(body.find("\"messages\""), body.find("\"temperature\""));
  EXPECT_LT(body.find("\"temperature\""), body.find("\"max_tokens\""));
  EXPECT_LT(body.find("\"role\""), body.find("\"content\""));
}

// Exchange i lies at indexes 2(i-1) and 2(i-1)+1 of all. After five exchanges the history holds 10
// messages, yet the sixth request carries only the last 8 of them, indexes 2 to 9, between the
// system message and the new question: 1 + 8 + 1 = 10. Remembering the sixth exchange then pushes
// out the first, which leaves indexes 2 to 11.
TEST_F(GenerateReply, SixthRequestCarriesExchangesTwoToFive) {
  std::vector<ChatMessage> all;
  for (int i = 1; i <= 6; ++i) {
    const std::string message = "消息" + std::to_string(i);
    const std::string answer = "回复" + std::to_string(i);
    http.answers.push_back(RecordingHttp::reply_with(answer));
    ASSERT_EQ(reply_and_send("张三", message), answer);
    for (auto& record : exchange(message, answer)) all.push_back(record);
    if (i == 5) {
      EXPECT_EQ(history["张三"].size(), 10u);
    }
  }
  auto sixth = last_messages();
  ASSERT_EQ(sixth.size(), 10u);
  EXPECT_EQ(sixth.front().role, "system");
  EXPECT_EQ(std::vector<ChatMessage>(sixth.begin() + 1, sixth.end() - 1),
            std::vector<ChatMessage>(all.begin() + 2, all.begin() + 10));
  EXPECT_EQ(sixth.back(), (ChatMessage{"user", "消息6"}));
  EXPECT_EQ(history["张三"], std::vector<ChatMessage>(all.begin() + 2, all.end()));
}

TEST_F(GenerateReply, ContactsNeverMix) {
  http.answers = {RecordingHttp::reply_with("A1"), RecordingHttp::reply_with("B1"), RecordingHttp::reply_with("A2")};
  reply_and_send("阿甲", "a1");
  reply_and_send("阿乙", "b1");
  // Two messages, system and user: the exchange already remembered for the first contact must not
  // show up in the second contact's request.
  EXPECT_EQ(last_messages().size(), 2u);
  reply_and_send("阿甲", "a2");
  const auto messages = last_messages();
  EXPECT_EQ(std::vector<ChatMessage>(messages.begin() + 1, messages.end()),
            (std::vector<ChatMessage>{{"user", "a1"}, {"assistant", "A1"}, {"user", "a2"}}));
  EXPECT_EQ(history["阿乙"], exchange("b1", "B1"));
}

// The exchange is remembered by the dispatcher once the reply was seen sent, never here.
TEST_F(GenerateReply, GivesTheCleanedReplyAndRemembersNothing) {
  // Needs the cleaning steps in their order: once the think block is gone the aside stands at the
  // very start and can be dropped, and then the asterisks go.
  http.answers.push_back(RecordingHttp::reply_with("<think>嗯</think>（笑）**好呀**"));
  EXPECT_EQ(reply("张三", "吃饭吗"), "好呀");
  EXPECT_TRUE(history.empty());
}

// Null content counts as an answer without text, unlike a message with no content member, which is
// a failure and gives no reply. Comparing with "" would fail on an absent result, so the test does
// tell them apart.
TEST_F(GenerateReply, ThinkOnlyOrNullReplyIsEmpty) {
  for (const json& content : {json("<think>只想不说</think>"), json(nullptr)}) {
    http.answers.push_back(RecordingHttp::reply_with(content));
    EXPECT_EQ(reply("张三", "在吗"), "") << content;
    EXPECT_TRUE(history.empty()) << content;
  }
}

TEST_F(GenerateReply, SettingsAreReadForEveryReply) {
  reply("张三", "1");
  // The context stays the same and only the file changes, so the second request can differ only if
  // the settings are read again. The URL's closing slash must not be doubled when the path is
  // appended.
  write_settings({{"api_url", "https://other.example/api/"}, {"api_key", "k2"}, {"api_model", "m2"}});
  reply("张三", "2");
  EXPECT_EQ(http.requests[1].url, "https://other.example/api/chat/completions");
  EXPECT_EQ(http.requests[1].headers.at("Authorization"), "Bearer k2");
  EXPECT_EQ(last_body()["model"], "m2");
}

struct PersonaCase {
  const char* name;
  json personas;
  std::string expected_line;
};

// Inherits the fixture as well as the parameter interface, so each case gets its own directory,
// history and outage state. The other parameterised fixtures below are built the same way.
class PersonaLine : public GenerateReply, public ::testing::WithParamInterface<PersonaCase> {};

TEST_P(PersonaLine, ComesFromFriendPersonas) {
  write_settings({{"api_url", "https://chat.example/v1"},
                  {"api_key", kKey},
                  {"system_prompt", "面板人设"},
                  {"friend_personas", GetParam().personas}});
  reply("张三", "hi");
  const std::string system = last_messages().front().content;
  // The line feeds on both sides demand a whole line. Without the closing one, the empty persona's
  // "【专属人设风格】：" would also match the start of the default persona's line, and that case could not
  // fail.
  EXPECT_NE(system.find("\n" + GetParam().expected_line + "\n"), std::string::npos) << system;
  // The general system_prompt must stay out even where the contact has no persona of their own;
  // the built-in default is used then.
  EXPECT_EQ(system.find("面板人设"), std::string::npos);
}

// An entry that exists wins even when it is empty. Only a contact without an entry, or a
// friend_personas value that is not an object, leads to the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, PersonaLine,
    ::testing::Values(
        PersonaCase{"OwnEntry", {{"张三", "毒舌老友"}, {"李四", "同事"}}, "【专属人设风格】：毒舌老友"},
        PersonaCase{"EmptyEntryKept", {{"张三", ""}}, "【专属人设风格】："},
        PersonaCase{"OtherContactsOnly", {{"李四", "同事"}}, "【专属人设风格】：幽默风趣、随和自然的真实好友"},
        PersonaCase{"NotAnObject", json::array({"张三"}), "【专属人设风格】：幽默风趣、随和自然的真实好友"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ServiceCase {
  const char* name;
  json settings;
  std::string url;
  std::string key;
  std::string model;
};

class ServiceResolution : public GenerateReply, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(ServiceResolution, DecidesUrlKeyAndModel) {
  write_settings(GetParam().settings);
  reply("张三", "hi");
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(http.requests[0].url, GetParam().url);
  EXPECT_EQ(http.requests[0].headers.at("Authorization"), "Bearer " + GetParam().key);
  EXPECT_EQ(last_body()["model"], GetParam().model);
}

// All three members are set and differ from the defaults, so one object serves both to show its
// values being used and to show them being overridden at the top level.
const json kService = {{"api_key", "panel-key"}, {"api_base", "https://svc.example/v1/"}, {"model", "panel-model"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceResolution,
    ::testing::Values(ServiceCase{"BaseWithTrailingSlash",
                                  {{"openai_api", kService}},
                                  "https://svc.example/v1/chat/completions",
                                  "panel-key",
                                  "panel-model"},
                      ServiceCase{"SeveralTrailingSlashes",
                                  {{"openai_api", {{"api_key", "k"}, {"api_base", "http://h:1/v1///"}}}},
                                  "http://h:1/v1/chat/completions",
                                  "k",
                                  "deepseek-chat"},
                      ServiceCase{"AlreadyTheEndpoint",
                                  {{"openai_api", {{"api_key", "k"}, {"api_base", "https://h/x/chat/completions"}}}},
                                  "https://h/x/chat/completions",
                                  "k",
                                  "deepseek-chat"},
                      ServiceCase{"DefaultBase",
                                  {{"openai_api", {{"api_key", "k"}}}},
                                  "https://api.deepseek.com/v1/chat/completions",
                                  "k",
                                  "deepseek-chat"},
                      ServiceCase{"EmptyBaseKept",
                                  {{"openai_api", {{"api_key", "k"}, {"api_base", ""}, {"model", ""}}}},
                                  "/chat/completions",
                                  "k",
                                  ""},
                      ServiceCase{"TopLevelWins",
                                  {{"openai_api", kService},
                                   {"api_url", "https://top.example/v2"},
                                   {"api_key", "top-key"},
                                   {"api_model", "top-model"}},
                                  "https://top.example/v2/chat/completions",
                                  "top-key",
                                  "top-model"},
                      ServiceCase{"EmptyTopLevelDoesNotHide",
                                  {{"openai_api", kService}, {"api_url", ""}, {"api_key", ""}, {"api_model", ""}},
                                  "https://svc.example/v1/chat/completions",
                                  "panel-key",
                                  "panel-model"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NoKeyCase {
  const char* name;
  std::optional<json> settings;  // nullopt: no settings file at all
};

class NoKey : public GenerateReply, public ::testing::WithParamInterface<NoKeyCase> {};

// SetUp has already written a file with a valid key, so it is removed first. The two calls name
// different contacts because the outage belongs to the service, not to a contact: the second call
// must not announce it again.
TEST_P(NoKey, GivesNoReplyWithoutRequestAndStartsTheOutageOnce) {
  std::filesystem::remove(settings_file);
  if (GetParam().settings) write_settings(*GetParam().settings);
  EXPECT_EQ(reply("张三", "hi"), std::nullopt);
  EXPECT_EQ(reply("李四", "hi"), std::nullopt);
  EXPECT_TRUE(http.requests.empty());
  EXPECT_TRUE(outage.ongoing());
  EXPECT_EQ(occurrences(log_text(), "] " + std::string(kServiceOutageMarker) + "未设置 API Key"), 1) << log_text();
  EXPECT_TRUE(history.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, NoKey,
                         ::testing::Values(NoKeyCase{"NoFile", std::nullopt},
                                           NoKeyCase{"EmptyKeys",
                                                     json{{"api_key", ""}, {"openai_api", {{"api_key", ""}}}}},
                                           NoKeyCase{"NoKeyAnywhere", json{{"api_url", "https://h/v1"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The parse error has to end inside generate_ai_reply as an absent reply; an exception that
// escaped would fail this test.
TEST_F(GenerateReply, UnreadableSettingsGiveNoReplyWithoutRequest) {
  std::ofstream(settings_file, std::ios::binary) << "{ not json";
  EXPECT_EQ(reply("张三", "hi"), std::nullopt);
  EXPECT_TRUE(http.requests.empty());
}

struct FailureCase {
  const char* name;
  platform::HttpResponse response;
  std::string log_line;  // the expected line, or its beginning when it ends in "…"
};

class ServiceFailure : public GenerateReply, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ServiceFailure, GivesNoReplyAndLeavesMemoryAlone) {
  // Starts with a remembered exchange, so that a failure which cleared the history would show as
  // well as one which added to it.
  history["张三"] = exchange("早", "早呀");
  const auto before = history;
  http.answers.push_back(GetParam().response);
  EXPECT_EQ(reply("张三", "在吗"), std::nullopt);
  EXPECT_EQ(history, before);
  const std::string log = log_text();
  std::string expected = GetParam().log_line;
  // With "…" the mark's three bytes are cut off and the rest of the line is left open, for text
  // that comes from the JSON parser. Otherwise "\r\n" must follow directly, so that nothing more
  // may stand on the line.
  const bool prefix = expected.ends_with("…");
  if (prefix) expected.erase(expected.size() - std::string("…").size());
  const auto at = log.find("] " + expected + (prefix ? "" : "\r\n"));
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(kKey), std::string::npos);
}

TEST_F(GenerateReply, EachDistinctFailureIsExplainedOnceUntilTheServiceAnswersAgain) {
  // Written in full because the fixture above has the same name: a plain ServiceFailure would find
  // that class, not the type declared in quelora.
  const std::string key_words = service_failure_advice(::quelora::ServiceFailure::key_rejected);
  const std::string time_words = service_failure_advice(::quelora::ServiceFailure::timed_out);
  const platform::HttpResponse rejected{401, "bad key", ""};
  const platform::HttpResponse late{0, "", "Operation timed out", platform::TransportFailure::timed_out};
  // The two kinds alternate, so remembering only the latest failure would not be enough: the
  // fourth and fifth answers repeat kinds already explained and must add no further advice.
  for (const auto& answer : {rejected, rejected, late, rejected, late}) http.answers.push_back(answer);
  for (int i = 0; i < 5; ++i) {
    reply("张三", "在吗");
    clock.steady_seconds += kLongestRetrySeconds;  // past every pause between requests
  }
  std::string log = log_text();
  EXPECT_EQ(occurrences(log, "] API HTTP 401: bad key\r\n"), 3) << "every failure keeps its own line";
  EXPECT_EQ(occurrences(log, "] 💡 " + key_words + "\r\n"), 1) << log;
  EXPECT_EQ(occurrences(log, "] 💡 " + time_words + "\r\n"), 1) << log;
  EXPECT_NE(log.find("API HTTP 401: bad key\r\n[2026-"), std::string::npos) << "the words follow the failure's line";

  // The queue has run dry, so this call gets the default answer and ends the outage. That resets
  // which failures were explained, and the next 401 brings its advice a second time.
  reply("张三", "在吗");  // the service answers again
  http.answers.push_back(rejected);
  reply("张三", "在吗");
  EXPECT_EQ(occurrences(log_text(), "] 💡 " + key_words + "\r\n"), 2);
}

// The outage's two lines come once each; while its pause lasts no request goes out, and a
// service that asks for a longer wait gets it, in seconds or as a date 90 s after the wall clock.
class OutagePause : public GenerateReply, public ::testing::WithParamInterface<const char*> {};

// The first failure asks for 90 s, so a request at 89 is held back and one at exactly 90 goes out.
// The second failure names no wait; as the second in a row it brings a pause of twice
// kFirstRetrySeconds. At the end of that pause the empty queue gives the default answer, which
// ends the outage. The pause is measured in steady time, since the wall clock never moves here.
TEST_P(OutagePause, WaitsOutItsPauseAndSaysWhenItStartsAndEnds) {
  platform::HttpResponse busy{429, "slow down", ""};
  busy.retry_after = GetParam();
  http.answers = {busy, {503, "down", ""}};
  EXPECT_EQ(reply("张三", "在吗"), std::nullopt);
  clock.steady_seconds = 89.0;
  // Asked for another contact, to show that the pause holds for the whole service.
  EXPECT_EQ(reply("李四", "在吗"), std::nullopt);
  EXPECT_EQ(http.requests.size(), 1u) << "no request within the 90 s the service asked for";
  clock.steady_seconds = 90.0;
  EXPECT_EQ(reply("李四", "在吗"), std::nullopt);
  EXPECT_EQ(http.requests.size(), 2u);
  clock.steady_seconds = 90.0 + kFirstRetrySeconds * 2;
  EXPECT_EQ(reply("李四", "在吗"), "好的");
  EXPECT_FALSE(outage.ongoing());
  const std::string log = log_text();
  EXPECT_EQ(occurrences(log, "] " + std::string(kServiceOutageMarker)), 1) << log;
  EXPECT_EQ(occurrences(log, "] " + std::string(kServiceRestoredLine) + "\r\n"), 1) << log;
  EXPECT_LT(log.find("API HTTP 429"), log.find(kServiceOutageMarker)) << "the start follows the first failure";
  EXPECT_LT(log.find(kServiceOutageMarker), log.find("API HTTP 503"));
}

INSTANTIATE_TEST_SUITE_P(RetryAfterForms, OutagePause, ::testing::Values("90", "Tue, 15 Dec 2026 09:06:30 GMT"));

TEST_F(GenerateReply, ALocalServiceWithoutKeyIsAskedWithoutAuthorization) {
  // Replaces the settings from SetUp, whose top-level key would otherwise be used. An address on
  // the same machine may go without a key, whereas the keyless cases above send no request at all;
  // the header is then left out rather than sent empty.
  write_settings({{"openai_api", {{"api_key", ""}, {"api_base", "http://127.0.0.1:11434/v1"}}}});
  EXPECT_EQ(reply("张三", "在吗"), "好的");
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_FALSE(http.requests[0].headers.contains("Authorization"));
}

// Each character takes three bytes, so a cut at 100 bytes would fall inside the 34th. As the
// pattern always starts the same way, chinese_body(100) is exactly the beginning of
// chinese_body(150).
std::string chinese_body(int characters) {
  std::string text;
  for (int i = 0; i < characters; ++i) text += (i % 2 ? "错" : "误");
  return text;
}

// Only status 200 without an error text counts as success: 201 fails, and an error text outweighs
// a 200. A body in the log is cut to 100 characters and kept on one line, so "Bad\r\nGateway"
// reads "Bad Gateway" and direction controls vanish. The later cases remove one level of the
// answer at a time, and each has its own message naming the part that was not found.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceFailure,
    ::testing::Values(
        FailureCase{"Status401", {401, R"({"error":"bad key"})", ""}, R"(API HTTP 401: {"error":"bad key"})"},
        FailureCase{
            "Status429FirstHundredCharacters", {429, chinese_body(150), ""}, "API HTTP 429: " + chinese_body(100)},
        FailureCase{"Status500EmptyBody", {500, "", ""}, "API HTTP 500: "},
        // The service's words stay on the failure's one line: the panel reads the log line by line.
        FailureCase{"BodyLineBreaksStayOnTheLine",
                    {502, "Bad\r\nGateway\n[2026-12-15 08:00:00] 💡 \u202E伪造", ""},
                    "API HTTP 502: Bad Gateway [2026-12-15 08:00:00] 💡 伪造"},
        FailureCase{"SystemMessageLineEndDropped", {0, "", "连接被重置。\r\n"}, "API Error: 连接被重置。"},
        FailureCase{"Status201IsNotSuccess", {201, "{}", ""}, "API HTTP 201: {}"},
        FailureCase{"TransportError", {0, "", "Couldn't connect to server"}, "API Error: Couldn't connect to server"},
        FailureCase{"ErrorAfterStatus",
                    {200, "\n\n", "no complete response within 12 s"},
                    "API Error: no complete response within 12 s"},
        FailureCase{"InvalidJson", {200, "<html>", ""}, "API Error: response is not JSON…"},
        FailureCase{"MissingChoices", {200, R"({"id":"x"})", ""}, "API Error: response has no choices[0].message"},
        FailureCase{"EmptyChoices", {200, R"({"choices":[]})", ""}, "API Error: response has no choices[0].message"},
        FailureCase{"MissingContent",
                    {200, R"({"choices":[{"message":{"role":"assistant"}}]})", ""},
                    "API Error: response has no choices[0].message.content"},
        FailureCase{"ContentNotText",
                    {200, R"({"choices":[{"message":{"content":5}}]})", ""},
                    "API Error: choices[0].message.content is not text"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quelora
