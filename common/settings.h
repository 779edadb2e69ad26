// The settings file shared by the panel (its only writer) and the daemon.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/platform.h"

namespace quelora {

// One JSON object; member order is kept so the panel writes keys back where they stood.
using Settings = nlohmann::ordered_json;

inline constexpr const char* kDefaultServiceBase = "https://api.deepseek.com/v1";
inline constexpr const char* kDefaultModel = "deepseek-chat";
// Text of the first persona preset, "🌟 真人日常 (默认)"; the panel's default system prompt.
inline constexpr const char* kDefaultPersonaPrompt =
    "你现在是微信账号的主人（真实本人）。请以我（主人本人）的第一人称、自然口语、亲切随和的日常语气直接回复微信好友的消息。"
    "就像我本人在用手机打字聊天一样自然。严禁透露任何AI、机器人或助理身份，严禁使用客套机械的客服腔，严禁输出任何解释或markdown格式，"
    "直接输出我回复的那句话。";

// Whether the panel restarts a daemon that ended unexpectedly (only while the panel is open).
inline constexpr const char* kRestartOnExitKey = "restart_on_exit";
// True only for the value true: anything else leaves the daemon as it ended.
bool read_restart_on_exit(const Settings& settings);

// Daemon: the file unchanged (no defaults merged), or the fallback object when it is
// missing or unreadable; protected keys come back in plain text. Never writes.
Settings load_daemon_config(const std::filesystem::path& file, platform::Protect& protect);

// The object the daemon uses when the file cannot be read.
Settings daemon_fallback_settings();

// The daemon's reading of the file's bytes: the parsed value, or the fallback object.
Settings parse_daemon_config(const std::string& bytes);

// The chat-completions endpoint, key and model, resolved afresh for every reply.
struct ServiceSettings {
  std::string url;
  std::string key;
  std::string model;
  // No key, and a service that needs one: any but a local model on the loopback address.
  bool lacks_key() const;
};
// Whether the URL's host is the loopback address: 127.0.0.0/8, localhost or ::1.
bool is_loopback_url(const std::string& url);
ServiceSettings resolve_service_settings(const Settings& settings);

// The panel's default object, in the order the panel writes its keys.
Settings panel_default_settings();

// Panel: its default object updated member by member from the file. `error` receives
// the reason when the file could not be used (the defaults are returned then).
Settings load_panel_config(const std::filesystem::path& file, platform::Protect& protect, std::string* error = nullptr);

// The panel's reading of the file's bytes, before the keys are unprotected.
Settings parse_panel_config(const std::string& bytes, std::string* error = nullptr);

// Panel: writes the whole object in the house form (4-space indent, CR LF, keys
// protected) and replaces the file in one step. Returns "" or the failure's text.
std::string save_panel_config(const std::filesystem::path& file, const Settings& settings, platform::Protect& protect);

// The exact text save_panel_config writes, keys already protected.
std::string format_settings(const Settings& settings);

}  // namespace quelora
