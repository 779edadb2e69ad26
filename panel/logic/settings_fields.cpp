#include "panel/logic/settings_fields.h"

#include <algorithm>

#include "common/memory_settings.h"
#include "common/quiet_hours.h"
#include "common/unicode_text.h"
#include "panel/logic/decimal_text.h"
#include "panel/logic/persona_presets.h"

namespace quelora::panel {
namespace {

std::string trim(std::string_view text) { return std::string(trim_white_space(text)); }

// Each member is read with its type; a value of another type shows the default instead, so
// the next save writes a sound file. A doubtful whitelist mode shows as on.
std::string text_member(const Settings& object, const char* key, std::string_view fallback) {
  const auto it = object.is_object() ? object.find(key) : object.end();
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

bool flag_member(const Settings& object, const char* key, bool fallback) {
  const auto it = object.is_object() ? object.find(key) : object.end();
  return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// A value that is not a list shows the default list (no one for the whitelist, the usual
// names for the blacklist), so that a save never turns it into an empty blacklist. Entries
// that are not text are kept in their JSON form.
std::vector<std::string> list_member(const Settings& object, const char* key) {
  const auto it = object.is_object() ? object.find(key) : object.end();
  if (it == object.end()) return {};
  const Settings list = it->is_array() ? *it : panel_default_settings().at(key);
  std::vector<std::string> rows;
  for (const auto& item : list) rows.push_back(item.is_string() ? item.get<std::string>() : item.dump());
  return rows;
}

std::string delay_member(const Settings& object) {
  if (!object.contains("reply_delay_seconds")) return "0.0";
  const auto& value = object.at("reply_delay_seconds");
  if (value.is_number_float()) return format_decimal(value.get<double>());
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// A number shown in its decimal form with at least one decimal; the key's default when missing.
std::string number_member(const Settings& object, const OwnerPresenceKey& key) {
  if (!object.contains(key.key)) return format_decimal(key.fallback);
  const auto& value = object.at(key.key);
  if (value.is_number()) return format_decimal(value.get<double>());
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// The stored windows joined with ", "; entries that are not text in their JSON form, and a
// value that is no list as nothing.
std::string quiet_hours_member(const Settings& object) {
  const auto it = object.find(kQuietHoursKey);
  if (it == object.end() || !it->is_array()) return "";
  std::string text;
  for (const auto& item : *it) {
    if (!text.empty()) text += ", ";
    text += item.is_string() ? item.get<std::string>() : item.dump();
  }
  return text;
}

// A key the file did not hold is written only once the owner gives it a value of its own, so
// a save leaves an untouched file without it.
void store_new_key(Settings& settings, const char* key, Settings value, const Settings& fallback) {
  if (settings.contains(key) || value != fallback) settings[key] = std::move(value);
}

}  // namespace

SettingsFields fields_from_settings(const Settings& settings) {
  SettingsFields fields;
  if (settings.contains("ai_engine")) fields.engine = settings.at("ai_engine");
  const Settings api = settings.contains("openai_api") ? settings.at("openai_api") : Settings::object();
  fields.api_base = text_member(api, "api_base", kDefaultServiceBase);
  fields.api_key = text_member(api, "api_key", "");
  fields.model = text_member(api, "model", kDefaultModel);
  fields.include_prefix = flag_member(settings, "include_prefix", false);
  fields.reply_prefix = text_member(settings, "reply_prefix", kDefaultReplyPrefix);
  fields.delay_text = delay_member(settings);
  fields.prompt = text_member(settings, "system_prompt", DEFAULT_PROMPTS[0].text);
  fields.whitelist_mode = flag_member(settings, "whitelist_mode", true);
  fields.whitelist = list_member(settings, "whitelist");
  fields.blacklist = list_member(settings, "blacklist");
  fields.owner_quiet_text = number_member(settings, kOwnerQuietSeconds);
  fields.owner_wait_max_text = number_member(settings, kOwnerWaitMaxSeconds);
  fields.away_minutes_text = number_member(settings, kReplyOnlyWhenAwayMinutes);
  fields.takeover_minutes_text = number_member(settings, kOwnerTakeoverMinutes);
  fields.restart_on_exit = read_restart_on_exit(settings);
  fields.quiet_hours_text = quiet_hours_member(settings);
  fields.stale_minutes_text = number_member(settings, kStaleAfterMinutes);
  fields.remember_across_restarts = flag_member(settings, kRememberAcrossRestartsKey, false);
  return fields;
}

double parse_delay(std::string_view text) {
  // A delay that is not a finite number would not survive the JSON form.
  return parse_decimal(text).value_or(0.0);
}

double parse_owner_presence_number(std::string_view text, const OwnerPresenceKey& key) {
  // A typo must not switch the waiting off (0 does that), so it keeps the default.
  const std::optional<double> value = parse_decimal(text);
  if (!value || *value < 0.0) return key.fallback;
  return std::min(*value, key.max);
}

void store_fields(Settings& settings, const SettingsFields& fields) {
  settings["ai_engine"] = fields.engine;
  Settings api = Settings::object();
  api["api_key"] = trim(fields.api_key);
  api["api_base"] = trim(fields.api_base);
  api["model"] = trim(fields.model);
  api["temperature"] = 0.7;
  settings["openai_api"] = std::move(api);
  settings["include_prefix"] = fields.include_prefix;
  settings["reply_prefix"] = fields.reply_prefix;
  settings["reply_delay_seconds"] = parse_delay(fields.delay_text);
  settings["system_prompt"] = trim(fields.prompt);
  settings["whitelist_mode"] = fields.whitelist_mode;
  settings["whitelist"] = fields.whitelist;
  settings["blacklist"] = fields.blacklist;
  settings[kOwnerQuietSeconds.key] = parse_owner_presence_number(fields.owner_quiet_text, kOwnerQuietSeconds);
  settings[kOwnerWaitMaxSeconds.key] = parse_owner_presence_number(fields.owner_wait_max_text, kOwnerWaitMaxSeconds);
  settings[kReplyOnlyWhenAwayMinutes.key] =
      parse_owner_presence_number(fields.away_minutes_text, kReplyOnlyWhenAwayMinutes);
  settings[kOwnerTakeoverMinutes.key] =
      parse_owner_presence_number(fields.takeover_minutes_text, kOwnerTakeoverMinutes);
  settings[kRestartOnExitKey] = fields.restart_on_exit;
  store_new_key(settings, kQuietHoursKey, parse_quiet_hours_text(fields.quiet_hours_text), Settings::array());
  store_new_key(settings, kStaleAfterMinutes.key,
                parse_owner_presence_number(fields.stale_minutes_text, kStaleAfterMinutes), kStaleAfterMinutes.fallback);
  store_new_key(settings, kRememberAcrossRestartsKey, fields.remember_across_restarts, false);
}

std::vector<std::string> parse_quiet_hours_text(std::string_view text) {
  std::vector<std::string> entries;
  std::u32string piece;
  const auto take = [&] {
    const std::string entry = trim(encode_utf8(piece));
    piece.clear();
    if (entry.empty()) return;
    const auto window = parse_quiet_window(entry);
    entries.push_back(window ? format_quiet_window(*window) : entry);
  };
  for (const char32_t c : decode_utf8(text)) {
    if (std::u32string_view(U",，;；、\n\r").find(c) != std::u32string_view::npos) {
      take();
    } else {
      piece.push_back(c);
    }
  }
  take();
  return entries;
}

// The list as the widget shows it, made a list in the settings first where it was not one.
Settings& shown_list(Settings& settings, const char* key) {
  if (!settings.contains(key) || !settings.at(key).is_array()) settings[key] = list_member(settings, key);
  return settings[key];
}

ListAdd add_list_entry(Settings& settings, const char* key, std::string_view entry_text) {
  const std::string name = trim(entry_text);
  if (name.empty()) return ListAdd::ignored;
  auto& list = shown_list(settings, key);
  for (const auto& item : list) {
    if (item.is_string() && item.get<std::string>() == name) return ListAdd::already_listed;
  }
  list.push_back(name);
  return ListAdd::added;
}

bool remove_list_entry(Settings& settings, const char* key, const std::string& row_text) {
  if (!settings.contains(key)) return false;
  auto& list = shown_list(settings, key);
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->is_string() && it->get<std::string>() == row_text) {
      list.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace quelora::panel
