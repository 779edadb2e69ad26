// The panel's settings widgets as plain values, and how they map onto the settings file:
// filling the widgets, the full save, and the whitelist / blacklist editors.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/owner_presence_settings.h"
#include "common/settings.h"

namespace quelora::panel {

inline constexpr const char* kDefaultReplyPrefix = "[AI自动回复] ";

// One value per settings widget, as the widget shows it.
struct SettingsFields {
  Settings engine = "openai_api";  // held, never shown or edited
  std::string api_base;
  std::string api_key;
  std::string model;
  bool include_prefix = false;
  std::string reply_prefix;
  std::string delay_text;  // the spin box's text
  std::string prompt;
  bool whitelist_mode = true;
  std::vector<std::string> whitelist;
  std::vector<std::string> blacklist;
  // Not interrupting the owner, as typed.
  std::string owner_quiet_text;
  std::string owner_wait_max_text;
  std::string away_minutes_text;
  std::string takeover_minutes_text;
  // Restarting a daemon that ended unexpectedly, while the panel is open.
  bool restart_on_exit = false;
  // Quiet hours as typed ("23:00-07:30, 12:00-13:30"), old texts and the memory's keeping.
  std::string quiet_hours_text;
  std::string stale_minutes_text;
  bool remember_across_restarts = false;
};

// The widgets' contents for the settings, with the shown value of every missing key.
SettingsFields fields_from_settings(const Settings& settings);

// The full save: writes every widget's value into `settings` (openai_api replaced by a new
// four-key object, entries trimmed, the prefix untrimmed, the delay read as a number).
void store_fields(Settings& settings, const SettingsFields& fields);

// The spin box text as a number: blanks around it allowed, 0.0 when it is not one.
double parse_delay(std::string_view text);

// One of the owner-presence fields as a number: the key's default when it is not a number or
// is negative, its largest value when above that.
double parse_owner_presence_number(std::string_view text, const OwnerPresenceKey& key);

// The quiet-hours field as a list: pieces between commas, semicolons, "、" or line breaks,
// each trimmed; a window in its usual form ("07:05-23:00"), anything else as typed, so the
// owner sees it again and the daemon warns of it.
std::vector<std::string> parse_quiet_hours_text(std::string_view text);

// List editors. `key` is "whitelist" or "blacklist".
enum class ListAdd { ignored, added, already_listed };
// Adds the trimmed text when it is not blank and not yet listed; `added` means the
// settings changed and must be written.
ListAdd add_list_entry(Settings& settings, const char* key, std::string_view entry_text);
// Removes the first occurrence of the row's text; true when the settings changed.
bool remove_list_entry(Settings& settings, const char* key, const std::string& row_text);

}  // namespace quelora::panel
