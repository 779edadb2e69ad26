/*
 * Reads, merges, resolves and writes the JSON settings object. A load parses the file's bytes or
 * falls back to defaults, then turns protected api_key values into plain text. The daemon takes
 * the parsed value as it stands, while the panel lays the file's members over its defaults. A save
 * works the other way on a copy: protect the keys, format, replace the file. The service's URL,
 * key and model are resolved from a loaded object, so the keys must be unprotected first.
 */
#include "common/settings.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "common/atomic_write.h"
#include "common/base64.h"
#include "common/paths.h"
#include "platform/shared_file.h"

namespace quelora {
namespace {

// Protected key values are stored as this prefix followed by the base64 of the blob,
// which a reader tells apart from a key kept in the clear.
constexpr std::string_view kProtectedPrefix = "dpapi:";
constexpr const char* kChatCompletionsPath = "/chat/completions";

bool starts_with_bom(const std::string& bytes) { return bytes.rfind("\xEF\xBB\xBF", 0) == 0; }

// Parses the file text; throws on a byte-order mark, invalid UTF-8 or invalid JSON.
Settings parse_settings_text(const std::string& bytes) {
  // The JSON parser would skip a byte-order mark silently, so it has to be refused before parsing.
  if (starts_with_bom(bytes)) throw std::runtime_error("file starts with a byte-order mark");
  return Settings::parse(bytes);
}

// Reads a member without throwing: a missing key, a value of another type and a holder that is no
// object all give nothing, so a number under api_key counts as absent.
std::optional<std::string> string_member(const Settings& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The pointer leads into `settings` and holds only while that object lives unchanged.
const Settings* service_object(const Settings& settings) {
  if (!settings.is_object()) return nullptr;
  const auto it = settings.find("openai_api");
  return it != settings.end() && it->is_object() ? &*it : nullptr;
}

// Top-level override when non-empty, else the member of openai_api when present (even
// empty), else the default.
std::string resolve_member(const Settings& settings, const char* top_key, const char* service_key,
                           const std::string& fallback) {
  if (auto top = string_member(settings, top_key); top && !top->empty()) return *top;
  if (const Settings* service = service_object(settings)) {
    if (auto member = string_member(*service, service_key)) return *member;
  }
  return fallback;
}

std::string unprotect_value(const std::string& stored, platform::Protect& protect) {
  if (stored.rfind(kProtectedPrefix, 0) != 0) return stored;  // a key kept in the clear
  const auto blob = base64_decode(stored.substr(kProtectedPrefix.size()));
  // A value that cannot be decoded or unprotected becomes an empty key, so the stored blob is not
  // passed on as if it were the key.
  if (!blob) return "";
  return protect.unprotect(*blob).value_or("");
}

// Applies `transform` to the two key values that are stored protected.
template <typename Transform>
void for_each_key_value(Settings& settings, Transform&& transform) {
  if (!settings.is_object()) return;
  auto apply = [&](Settings& holder) {
    const auto it = holder.find("api_key");
    if (it != holder.end() && it->is_string()) *it = transform(it->get<std::string>());
  };
  // The key may stand at the top level and inside openai_api. Loading and saving both come through
  // here, so they cover the same two places.
  apply(settings);
  const auto service = settings.find("openai_api");
  if (service != settings.end() && service->is_object()) apply(*service);
}

void unprotect_keys(Settings& settings, platform::Protect& protect) {
  for_each_key_value(settings, [&](const std::string& stored) { return unprotect_value(stored, protect); });
}

void append_indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 4, ' '); }

// Writes the value recursively, each member on its own line and four spaces deeper per level. The
// library's own indented dump ends lines with LF alone, so only scalars and member names go
// through dump.
void append_value(std::string& out, const Settings& value, int level) {
  const bool is_object = value.is_object();
  if (!is_object && !value.is_array()) {
    // The strict handler throws on invalid UTF-8; save_panel_config formats before it writes, so
    // the file then stays as it was.
    out += value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::strict);
    return;
  }
  if (value.empty()) {
    out += is_object ? "{}" : "[]";
    return;
  }
  out += is_object ? "{\r\n" : "[\r\n";
  std::size_t remaining = value.size();
  for (auto it = value.begin(); it != value.end(); ++it) {
    append_indent(out, level + 1);
    if (is_object) out += Settings(it.key()).dump(-1, ' ', false) + ": ";
    append_value(out, *it, level + 1);
    // Counting down leaves the last member without a comma, which JSON does not allow there.
    out += --remaining > 0 ? ",\r\n" : "\r\n";
  }
  append_indent(out, level);
  out += is_object ? "}" : "]";
}

}  // namespace

bool read_restart_on_exit(const Settings& settings) {
  if (!settings.is_object()) return false;
  const auto it = settings.find(kRestartOnExitKey);
  return it != settings.end() && it->is_boolean() && it->get<bool>();
}

Settings daemon_fallback_settings() {
  Settings s = Settings::object();
  s["ai_engine"] = "openai_api";
  s["whitelist_mode"] = true;
  s["whitelist"] = Settings::array();
  s["blacklist"] = {"文件传输助手", "微信团队", "订阅号", "公众号", "服务号"};
  s["friend_personas"] = Settings::object();
  s["api_url"] = std::string(kDefaultServiceBase) + kChatCompletionsPath;
  s["api_key"] = "";
  s["api_model"] = kDefaultModel;
  return s;
}

Settings parse_daemon_config(const std::string& bytes) {
  try {
    // Valid JSON that is not an object, such as [], is returned as it is, so code that looks up
    // members has to check is_object first.
    return parse_settings_text(bytes);
  } catch (const std::exception&) {
    return daemon_fallback_settings();
  }
}

Settings load_daemon_config(const std::filesystem::path& file, platform::Protect& protect) {
  const auto bytes = platform::read_shared_file(file);
  Settings settings = bytes ? parse_daemon_config(*bytes) : daemon_fallback_settings();
  unprotect_keys(settings, protect);
  return settings;
}

bool ServiceSettings::lacks_key() const { return key.empty() && !is_loopback_url(url); }

bool is_loopback_url(const std::string& url) {
  const std::size_t scheme_end = url.find("://");
  std::string_view rest(url);
  if (scheme_end != std::string::npos) rest.remove_prefix(scheme_end + 3);
  // The path is cut before the user info, so an @ inside the path cannot move the start of the
  // host. For "user@localhost:8080/v1" this leaves "user@localhost:8080", and the next step
  // "localhost:8080".
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  // An IPv6 host holds colons itself, so it is settled before the port is cut at the first colon.
  // Without a closing bracket, npos + 1 wraps to 0 and the empty text compares unequal.
  if (rest.starts_with('[')) return rest.substr(0, rest.find(']') + 1) == "[::1]";
  std::string host(rest.substr(0, rest.find(':')));
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host == "localhost") return true;
  // Four decimal parts of at most 255, the first 127.
  int parts = 0;
  int first = -1;
  // The <= gives an empty host, or the end after a trailing dot, one more empty part, which is
  // refused below.
  for (std::size_t start = 0; start <= host.size(); ++parts) {
    const std::size_t end = std::min(host.find('.', start), host.size());
    const std::string_view part = std::string_view(host).substr(start, end - start);
    // The limit of three digits also keeps std::stoi within range.
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const int value = std::stoi(std::string(part));
    if (value > 255) return false;
    if (parts == 0) first = value;
    start = end + 1;
  }
  // Short forms are not expanded: "127.1" has two parts and does not count as loopback.
  return parts == 4 && first == 127;
}

ServiceSettings resolve_service_settings(const Settings& settings) {
  ServiceSettings service;
  std::string base = resolve_member(settings, "api_url", "api_base", kDefaultServiceBase);
  // A full endpoint, as in the daemon's fallback object, is kept unchanged. A base first loses its
  // trailing slashes, so one ending in "/v1/" comes to end in "/v1/chat/completions" without a
  // double slash.
  if (base.ends_with(kChatCompletionsPath)) {
    service.url = base;
  } else {
    while (!base.empty() && base.back() == '/') base.pop_back();
    service.url = base + kChatCompletionsPath;
  }
  service.key = resolve_member(settings, "api_key", "api_key", "");
  service.model = resolve_member(settings, "api_model", "model", kDefaultModel);
  return service;
}

Settings panel_default_settings() {
  Settings s = Settings::object();
  s["ai_engine"] = "openai_api";
  s["openai_api"] = {{"api_key", ""}, {"api_base", kDefaultServiceBase}, {"model", kDefaultModel}, {"temperature", 0.7}};
  s["system_prompt"] = kDefaultPersonaPrompt;
  s["reply_prefix"] = "[AI自动回复] ";
  s["include_prefix"] = false;
  s["whitelist_mode"] = true;
  s["whitelist"] = Settings::array();
  s["blacklist"] = {"微信团队", "文件传输助手", "腾讯新闻", "微信支付", "服务通知", "订阅号消息"};
  s["reply_delay_seconds"] = 0.0;
  s["check_interval_seconds"] = 1.0;
  s["auto_focus_wechat"] = false;
  return s;
}

Settings parse_panel_config(const std::string& bytes, std::string* error) {
  Settings settings = panel_default_settings();
  try {
    const Settings from_file = parse_settings_text(bytes);
    if (!from_file.is_object()) throw std::runtime_error("the top level is not a JSON object");
    // Members are replaced whole, not merged deeper: an openai_api holding only api_key drops the
    // default api_base, model and temperature. Keys the defaults lack are added at the end, so
    // they survive a later save.
    for (auto it = from_file.begin(); it != from_file.end(); ++it) settings[it.key()] = it.value();
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    settings = panel_default_settings();
  }
  return settings;
}

Settings load_panel_config(const std::filesystem::path& file, platform::Protect& protect, std::string* error) {
  const auto bytes = platform::read_shared_file(file);
  Settings settings = bytes ? parse_panel_config(*bytes, error) : panel_default_settings();
  unprotect_keys(settings, protect);
  return settings;
}

std::string format_settings(const Settings& settings) {
  std::string out;
  append_value(out, settings, 0);
  return out;
}

std::string save_panel_config(const std::filesystem::path& file, const Settings& settings, platform::Protect& protect) {
  try {
    // The copy keeps the caller's object in plain text while the stored one gets protected keys.
    Settings stored = settings;
    for_each_key_value(stored, [&](const std::string& plain) {
      // An empty key is stored without the prefix and reads back as empty.
      if (plain.empty()) return plain;
      const auto blob = protect.protect(plain);
      // Throwing here ends the save before the file is touched, so a key that cannot be protected
      // is not written in plain text.
      if (!blob) throw std::runtime_error("the service key could not be protected");
      return std::string(kProtectedPrefix) + base64_encode(*blob);
    });
    write_file_replacing(file, format_settings(stored));
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace quelora
