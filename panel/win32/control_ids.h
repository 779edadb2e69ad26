// Control identifiers of the panel window, shared with the Windows-side UI test that
// drives the panel through them.
#pragma once

namespace quelora::panel::ids {

enum ControlId : int {
  // Status strip.
  grp_status = 100,
  lbl_wx_status,
  lbl_bot_status,
  btn_start,
  btn_stop,
  btn_hide_wx,
  btn_restart,
  notebook,
  // Engine tab.
  lbl_engine_caption = 200,
  lbl_engine_name,
  grp_openai,
  lbl_api_base,
  ent_api_base,
  lbl_api_base_hint,
  lbl_api_key,
  ent_api_key,
  btn_show_key,
  lbl_model,
  ent_model,
  lbl_model_hint,
  grp_format,
  chk_prefix,
  ent_prefix,
  lbl_delay,
  spin_delay,
  spin_delay_arrows,
  lbl_delay_unit,
  btn_save_engine,
  // Prompt tab.
  lbl_preset = 300,
  cbo_presets,
  lbl_preset_hint,
  txt_prompt,
  btn_save_prompt,
  // Whitelist tab.
  chk_wl = 400,
  grp_wl,
  listbox_wl,
  ent_add_wl,
  btn_add_wl,
  btn_del_wl,
  grp_bl,
  listbox_bl,
  ent_add_bl,
  btn_add_bl,
  btn_del_bl,
  grp_owner,
  lbl_owner_quiet,
  ent_owner_quiet,
  lbl_owner_quiet_hint,
  lbl_owner_wait,
  ent_owner_wait,
  lbl_owner_wait_hint,
  lbl_away,
  ent_away,
  lbl_away_hint,
  // Sandbox tab.
  lbl_test_title = 500,
  lbl_test_sender,
  ent_test_sender,
  lbl_test_msg,
  ent_test_msg,
  btn_run_test,
  lbl_test_out,
  txt_test_out,
  // Log area.
  grp_log = 600,
  lbl_log_caption,
  btn_shortcut,
  btn_open_log,
  btn_clear_log,
  txt_log,
  // Tab pages.
  tab_engine = 700,
  tab_prompt,
  tab_whitelist,
  tab_test,
};

}  // namespace quelora::panel::ids
