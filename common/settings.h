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

// Daemon: the file unchanged (no defaults merged), or the fallback object when it is
// missing or unreadable; protected keys come back in plain text. Never writes.
Settings load_daemon_config(const std::filesystem::path& file, platform::Protect& protect);

// The object the daemon uses when the file cannot be read.
Settings daemon_fallback_settings();

// The chat-completions endpoint, key and model, resolved afresh for every reply.
struct ServiceSettings {
  std::string url;
  std::string key;
  std::string model;
};
ServiceSettings resolve_service_settings(const Settings& settings);

// Panel: its default object updated member by member from the file. `error` receives
// the reason when the file could not be used (the defaults are returned then).
Settings load_panel_config(const std::filesystem::path& file, platform::Protect& protect, std::string* error = nullptr);

// Panel: writes the whole object in the house form (4-space indent, CR LF, keys
// protected) and replaces the file in one step. Returns "" or the failure's text.
std::string save_panel_config(const std::filesystem::path& file, const Settings& settings, platform::Protect& protect);

// The exact text save_panel_config writes, keys already protected.
std::string format_settings(const Settings& settings);

}  // namespace quelora
