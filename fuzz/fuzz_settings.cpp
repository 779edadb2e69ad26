// Both settings readers on arbitrary bytes, the one input the owner edits by hand. The daemon
// gets the fallback object or the parsed value, and its typed reading never throws and fails
// closed; the panel gets an object whose widgets fill without throwing, a doubtful mode shows
// as on, and a save of what it shows reads back unchanged.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/settings.h"
#include "daemon/core/daemon_settings.h"
#include "daemon/reply/reply_prompt.h"
#include "panel/logic/settings_fields.h"

namespace {

using quelora::Settings;

void require(bool condition) {
  if (!condition) std::abort();
}

bool is_text_list(const Settings& value) {
  if (!value.is_array()) return false;
  for (const Settings& item : value) {
    if (!item.is_string()) return false;
  }
  return true;
}

void check_daemon_reader(const std::string& bytes) {
  const Settings settings = quelora::parse_daemon_config(bytes);
  const Settings parsed = Settings::parse(bytes, nullptr, false);
  require(settings == quelora::daemon_fallback_settings() || settings == parsed);

  const quelora::DaemonSettings read = quelora::read_daemon_settings(settings);
  require(std::isfinite(read.pause_seconds) && read.pause_seconds >= 0.0 &&
          read.pause_seconds <= quelora::kMaxPauseSeconds);
  quelora::resolve_service_settings(settings);
  quelora::persona_for(settings, "张三");
  if (!settings.is_object()) {
    require(read.whitelist.empty() && !read.follow_unread_badges && !read.warnings.empty());
    return;
  }
  const auto mode = settings.find("whitelist_mode");
  if (mode != settings.end() && !mode->is_boolean()) require(read.whitelist_mode && !read.warnings.empty());
  for (const char* key : {"whitelist", "blacklist"}) {
    const auto list = settings.find(key);
    if (list != settings.end() && !is_text_list(*list)) {
      require(!read.follow_unread_badges && !read.warnings.empty());
    }
  }
  // Every quiet window read is a real one: a day's minute, never empty, and each entry that
  // gave none is warned of.
  const auto quiet = settings.find(quelora::kQuietHoursKey);
  std::size_t quiet_entries = 0;
  if (quiet != settings.end() && quiet->is_array()) quiet_entries = quiet->size();
  require(read.quiet_hours.size() <= quiet_entries);
  if (read.quiet_hours.size() < quiet_entries) require(!read.warnings.empty());
  for (const quelora::QuietWindow& window : read.quiet_hours) {
    require(window.start >= 0 && window.start < 24 * 60 && window.end >= 0 && window.end < 24 * 60 &&
            window.start != window.end);
  }
  require(read.memory_clear_count >= 0);
  require(std::isfinite(read.stale_after_minutes) && read.stale_after_minutes >= 0.0 &&
          read.stale_after_minutes <= quelora::kStaleAfterMinutes.max);
  if (read.follow_unread_badges) {
    require(read.whitelist == settings.value("whitelist", std::vector<std::string>{}));
    require(read.blacklist == settings.value("blacklist", std::vector<std::string>{}));
  }
}

void check_panel_reader(const std::string& bytes) {
  Settings settings = quelora::parse_panel_config(bytes);
  require(settings.is_object());
  const quelora::panel::SettingsFields fields = quelora::panel::fields_from_settings(settings);
  const auto mode = settings.find("whitelist_mode");
  if (mode != settings.end() && !mode->is_boolean()) require(fields.whitelist_mode);
  if (!settings["blacklist"].is_array()) require(!fields.blacklist.empty());

  quelora::panel::store_fields(settings, fields);
  std::string error;
  const Settings reread = quelora::parse_panel_config(quelora::format_settings(settings), &error);
  require(error.empty() && reread == settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  check_daemon_reader(bytes);
  check_panel_reader(bytes);
  return 0;
}
