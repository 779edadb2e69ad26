// Settings widgets <-> config_data, the two kinds of save, and the list editors.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "panel/logic/autostart.h"
#include "panel/logic/decimal_text.h"
#include "panel/logic/settings_fields.h"
#include "panel/win32/control_ids.h"
#include "panel/win32/panel_window.h"
#include "panel/win32/widgets.h"
#include "platform/win32/wide_text.h"

namespace quelora::panel::win32 {
namespace {

// Rows left from an earlier load are dropped first, so loading twice does not double them. The
// widened string is a temporary that lives until SendMessageW returns, which is long enough
// because that call is synchronous.
void fill_list(HWND listbox, const std::vector<std::string>& rows) {
  SendMessageW(listbox, LB_RESETCONTENT, 0, 0);
  for (const auto& row : rows) {
    SendMessageW(listbox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(platform::win32::to_wide(row).c_str()));
  }
}

// Takes a snapshot of the form without judging it: delays, minutes and quiet hours stay as typed
// text. The engine comes from var_engine, not from a control. gui.at throws for an id that was
// never created, so the widgets must be built before this runs.
SettingsFields read_fields(const QueloraBotGUI& gui) {
  SettingsFields fields;
  fields.engine = gui.var_engine;
  fields.api_base = get_text(gui.at(ids::ent_api_base));
  fields.api_key = get_text(gui.at(ids::ent_api_key));
  fields.model = get_text(gui.at(ids::ent_model));
  fields.include_prefix = is_checked(gui.at(ids::chk_prefix));
  fields.reply_prefix = get_text(gui.at(ids::ent_prefix));
  fields.delay_text = get_text(gui.at(ids::spin_delay));
  fields.prompt = get_multiline_text(gui.at(ids::txt_prompt));
  fields.whitelist_mode = is_checked(gui.at(ids::chk_wl));
  fields.whitelist = list_rows(gui.at(ids::listbox_wl));
  fields.blacklist = list_rows(gui.at(ids::listbox_bl));
  fields.owner_quiet_text = get_text(gui.at(ids::ent_owner_quiet));
  fields.owner_wait_max_text = get_text(gui.at(ids::ent_owner_wait));
  fields.away_minutes_text = get_text(gui.at(ids::ent_away));
  fields.takeover_minutes_text = get_text(gui.at(ids::ent_takeover));
  fields.restart_on_exit = is_checked(gui.at(ids::chk_restart_on_exit));
  fields.quiet_hours_text = get_text(gui.at(ids::ent_quiet_hours));
  fields.stale_minutes_text = get_text(gui.at(ids::ent_stale));
  fields.remember_across_restarts = is_checked(gui.at(ids::chk_remember));
  return fields;
}

// Ties a config_data key to the edit box and list box that show it, so one add and one delete
// routine serve both lists.
struct ListEditor {
  const char* key;
  int entry;
  int listbox;
};
constexpr ListEditor kWhitelist{"whitelist", ids::ent_add_wl, ids::listbox_wl};
constexpr ListEditor kBlacklist{"blacklist", ids::ent_add_bl, ids::listbox_bl};

// An ignored entry leaves the typed text alone. An added one is shown and saved, and any other
// result just clears the edit box.
void add_entry(QueloraBotGUI& gui, const ListEditor& editor) {
  const std::string text = get_text(gui.at(editor.entry));
  const auto result = add_list_entry(gui.config_data, editor.key, text);
  if (result == ListAdd::ignored) return;
  if (result == ListAdd::added) {
    // The row is read back from config_data instead of reusing the typed text, so the box shows
    // exactly what was stored.
    const std::string name = gui.config_data[editor.key].back().get<std::string>();
    SendMessageW(gui.at(editor.listbox), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(platform::win32::to_wide(name).c_str()));
    save_config(gui);
  }
  set_text(gui.at(editor.entry), "");
}

// Removal goes by the row's text, not its index, so the box and the configured list need not be in
// the same order. With no selection nothing happens.
void delete_selected(QueloraBotGUI& gui, const ListEditor& editor) {
  HWND listbox = gui.at(editor.listbox);
  const auto selected = SendMessageW(listbox, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR) return;
  // The text must be fetched before LB_DELETESTRING, after which the same index would name the
  // following row.
  const auto row = list_rows(listbox).at(static_cast<std::size_t>(selected));
  if (remove_list_entry(gui.config_data, editor.key, row)) save_config(gui);
  SendMessageW(listbox, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
}

}  // namespace

// The counterpart of read_fields. gui.monitor must already be set, since it is dereferenced here
// and in save_config.
void load_settings_to_ui(QueloraBotGUI& gui) {
  const auto fields = fields_from_settings(gui.config_data);
  gui.var_engine = fields.engine;
  set_text(gui.at(ids::ent_api_base), fields.api_base);
  set_text(gui.at(ids::ent_api_key), fields.api_key);
  set_text(gui.at(ids::ent_model), fields.model);
  set_checked(gui.at(ids::chk_prefix), fields.include_prefix);
  set_text(gui.at(ids::ent_prefix), fields.reply_prefix);
  set_text(gui.at(ids::spin_delay), fields.delay_text);
  set_multiline_text(gui.at(ids::txt_prompt), fields.prompt);
  set_checked(gui.at(ids::chk_wl), fields.whitelist_mode);
  fill_list(gui.at(ids::listbox_wl), fields.whitelist);
  fill_list(gui.at(ids::listbox_bl), fields.blacklist);
  set_text(gui.at(ids::ent_owner_quiet), fields.owner_quiet_text);
  set_text(gui.at(ids::ent_owner_wait), fields.owner_wait_max_text);
  set_text(gui.at(ids::ent_away), fields.away_minutes_text);
  set_text(gui.at(ids::ent_takeover), fields.takeover_minutes_text);
  set_checked(gui.at(ids::chk_restart_on_exit), fields.restart_on_exit);
  set_text(gui.at(ids::ent_quiet_hours), fields.quiet_hours_text);
  set_text(gui.at(ids::ent_stale), fields.stale_minutes_text);
  set_checked(gui.at(ids::chk_remember), fields.remember_across_restarts);
  gui.monitor->restart_on_exit = fields.restart_on_exit;
  // This box reflects the system's startup entries, not config_data, which is why read_fields does
  // not collect it.
  set_checked(gui.at(ids::chk_autostart), autostart_enabled(gui.os.startup_entries, gui.own_executable));
}

// Writes config_data as it stands without reading the form. The list editors call it directly, so
// half-typed edits in other fields are not stored by adding or deleting a name.
bool save_config(QueloraBotGUI& gui) {
  const std::string error = save_panel_config(gui.files.settings, gui.config_data, gui.os.protect);
  // Runs before the error check, so the monitor follows the value in memory even when the file
  // could not be written.
  gui.monitor->restart_on_exit = read_restart_on_exit(gui.config_data);
  if (error.empty()) return true;
  show_notice(gui.window, {NoticeIcon::error, "保存失败", "保存配置文件失败: " + error});
  return false;
}

// Copies the whole form into config_data before saving. show_msg silences just the success notice;
// a failed save is still reported by save_config.
void save_ui_to_config(QueloraBotGUI& gui, bool show_msg) {
  store_fields(gui.config_data, read_fields(gui));
  if (save_config(gui) && show_msg) {
    show_notice(gui.window, {NoticeIcon::information, "保存成功", "✅ 配置已成功保存！后台 AI 守护进程将自动应用最新设置。"});
  }
}

// Moves the delay by half a second per step, counting unreadable text as 0. Only the box changes;
// config_data follows at the next full save.
void step_delay(QueloraBotGUI& gui, int direction) {
  HWND spin = gui.at(ids::spin_delay);
  const double value = parse_decimal(get_text(spin)).value_or(0.0) + 0.5 * direction;
  // Clamping after the step also pulls in typed values: 50 stepped down gives 49.5 and is shown as
  // 10.
  set_text(spin, format_decimal(std::clamp(value, 0.0, 10.0)));
}

// The edit control itself holds the state: a password character of 0 means the key is readable.
// The button names the next action, so it offers hiding once the key is shown.
void toggle_api_key_visibility(QueloraBotGUI& gui) {
  HWND key = gui.at(ids::ent_api_key);
  const bool masked = SendMessageW(key, EM_GETPASSWORDCHAR, 0, 0) != 0;
  SendMessageW(key, EM_SETPASSWORDCHAR, masked ? 0 : L'*', 0);
  set_text(gui.at(ids::btn_show_key), masked ? "隐藏" : "显示");
  InvalidateRect(key, nullptr, TRUE);
}

void add_whitelist(QueloraBotGUI& gui) { add_entry(gui, kWhitelist); }
void del_whitelist(QueloraBotGUI& gui) { delete_selected(gui, kWhitelist); }
void add_blacklist(QueloraBotGUI& gui) { add_entry(gui, kBlacklist); }
void del_blacklist(QueloraBotGUI& gui) { delete_selected(gui, kBlacklist); }

}  // namespace quelora::panel::win32
