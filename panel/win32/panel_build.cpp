// The widget tree: status strip, notebook with four tabs, log area.
#include <windows.h>

#include <commctrl.h>

#include "panel/logic/parking.h"
#include "panel/logic/persona_presets.h"
#include "panel/logic/tab_labels.h"
#include "panel/win32/control_ids.h"
#include "panel/win32/panel_window.h"
#include "panel/win32/widgets.h"
#include "platform/win32/wide_text.h"

namespace quelora::panel::win32 {
namespace {

// hint() files this colour under the label's handle in gui.label_colours. A static control has no
// colour style, so creating the label does not colour it.
constexpr COLORREF kHintGrey = RGB(0x66, 0x66, 0x66);
// ES_AUTOHSCROLL lets the text run past the visible width; without it a single-line edit stops
// accepting characters once the box is full.
constexpr DWORD kEditStyle = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kButtonStyle = WS_TABSTOP | BS_PUSHBUTTON;
// There is no horizontal auto-scroll here, so long lines wrap at the control's width and only a
// vertical scroll bar is needed.
constexpr DWORD kMultilineStyle = WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL;

constexpr const char* kBaseHint = "(例如: https://api.xiaomimimo.com/v1 或 https://api.deepseek.com/v1)";

// Creates the controls and records their handles in the QueloraBotGUI it refers to, but gives none
// of them a final position: Layout does that later, finding each one by id. The small helpers fix
// the class, style and font for one kind of control and end in add(); the tab methods call them in
// reading order. That order matters, as dialog-style Tab navigation visits siblings in the order
// they were created.
struct Builder {
  QueloraBotGUI& gui;

  HWND add(HWND parent, const wchar_t* cls, const std::string& text, DWORD style, int id, HFONT font,
           DWORD ex_style = 0) {
    HWND control = create_control(parent, cls, text, style, id, font, ex_style);
    // One table serves the main window and the five pages, so an id must be unique across all of
    // them. A second control with the same id would replace the first handle, and later lookups
    // would reach only the newer control.
    gui.controls[id] = control;
    return control;
  }
  HWND label(HWND parent, const std::string& text, int id, HFONT font) {
    // SS_NOPREFIX shows an ampersand as typed instead of underlining the next letter.
    // SS_CENTERIMAGE centres the line vertically, which keeps captions level with the entries
    // beside them, and SS_ENDELLIPSIS ends the text in dots when the layout leaves too little
    // width.
    return add(parent, WC_STATICW, text, SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE | SS_ENDELLIPSIS, id, font);
  }
  HWND hint(HWND parent, const std::string& text, int id) {
    HWND control = label(parent, text, id, gui.fonts.small);
    gui.label_colours[control] = kHintGrey;
    return control;
  }
  // A group box is only a drawn frame. The controls that appear inside it are its siblings,
  // created with the same parent, so moving the frame does not move them.
  HWND group(HWND parent, const std::string& text, int id) {
    return add(parent, WC_BUTTONW, text, BS_GROUPBOX, id, gui.fonts.normal);
  }
  HWND button(HWND parent, const std::string& text, int id) {
    return add(parent, WC_BUTTONW, text, kButtonStyle, id, gui.fonts.normal);
  }
  HWND entry(HWND parent, const std::string& text, int id, DWORD extra = 0) {
    return add(parent, WC_EDITW, text, kEditStyle | extra, id, gui.fonts.normal, WS_EX_CLIENTEDGE);
  }
  // BS_AUTOCHECKBOX flips its own mark on a click, so no handler has to set the new state.
  HWND check(HWND parent, const std::string& text, int id) {
    return add(parent, WC_BUTTONW, text, WS_TABSTOP | BS_AUTOCHECKBOX, id, gui.fonts.normal);
  }
  // `extra` sets the role: ES_WANTRETURN makes Enter insert a line break rather than press a
  // dialog's default button, and ES_READONLY is used for the log.
  HWND multiline(HWND parent, int id, HFONT font, DWORD extra = 0) {
    return add(parent, WC_EDITW, "", kMultilineStyle | extra, id, font, WS_EX_CLIENTEDGE);
  }
  HWND listbox(HWND parent, int id) {
    // LBS_NOINTEGRALHEIGHT keeps the exact height that list_frame() computes; otherwise the box
    // would shrink to a whole number of rows and leave an uneven gap above the entry.
    return add(parent, WC_LISTBOXW, "", WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, id,
               gui.fonts.normal, WS_EX_CLIENTEDGE);
  }

  HWND page(int index, int id) {
    // The page is a child of the main window and so a sibling of the tab control, not its child.
    // It lacks WS_VISIBLE and stays hidden until show_page() picks it. WS_EX_CONTROLPARENT lets
    // keyboard navigation step into its controls, and the 10 by 10 size is a placeholder until
    // Layout::notebook() runs.
    HWND p = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 10, 10, gui.window,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    gui.pages[static_cast<std::size_t>(index)] = p;
    gui.controls[id] = p;
    return p;
  }

  void status_strip() {
    group(gui.window, " 📊 系统状态与快捷控制 ", ids::grp_status);
    // Both status texts are placeholders. update_ui_state() replaces them from a poll result and
    // divides the strip again when a text has changed.
    label(gui.window, "⚪ 微信客户端: 检测中...", ids::lbl_wx_status, gui.fonts.bold);
    label(gui.window, "⚪ AI 守护进程: 正在检测...", ids::lbl_bot_status, gui.fonts.bold);
    button(gui.window, "🚀 启动 AI 自动回复", ids::btn_start);
    button(gui.window, "⏹️ 停止守护", ids::btn_stop);
    button(gui.window, kHideButtonText, ids::btn_hide_wx);
    button(gui.window, "🔄 重启服务", ids::btn_restart);
  }

  void notebook() {
    // The pages lie over the tab control as siblings; WS_CLIPSIBLINGS keeps it from painting
    // across them.
    HWND tabs = add(gui.window, WC_TABCONTROLW, "", WS_TABSTOP | WS_CLIPSIBLINGS, ids::notebook, gui.fonts.normal);
    for (int i = 0; i < static_cast<int>(kTabLabels.size()); ++i) {
      // The string is not const because pszText takes a writable pointer. It has to live only
      // until SendMessageW returns, as the tab control keeps its own copy.
      std::wstring text = platform::win32::to_wide(kTabLabels[static_cast<std::size_t>(i)]);
      TCITEMW item{};
      item.mask = TCIF_TEXT;
      item.pszText = text.data();
      SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    // Page numbers pair with kTabLabels by position, so adding or moving a tab means changing
    // both. page() runs first in each call because its handle is the parent of the controls that
    // follow.
    engine_tab(page(0, ids::tab_engine));
    prompt_tab(page(1, ids::tab_prompt));
    whitelist_tab(page(2, ids::tab_whitelist));
    sandbox_tab(page(3, ids::tab_test));
    quiet_tab(page(4, ids::tab_quiet));
  }

  void engine_tab(HWND p) {
    label(p, "AI 响应引擎:", ids::lbl_engine_caption, gui.fonts.bold);
    label(p, "⚡ 通用云端 / 本地大模型 (MiMo / DeepSeek / OpenAI / Kimi / Ollama 等)", ids::lbl_engine_name,
          gui.fonts.bold);
    group(p, " 🌐 大模型 API 配置 ", ids::grp_openai);
    label(p, "API Base URL:", ids::lbl_api_base, gui.fonts.normal);
    entry(p, "", ids::ent_api_base);
    hint(p, kBaseHint, ids::lbl_api_base_hint);
    label(p, "API Key:", ids::lbl_api_key, gui.fonts.normal);
    HWND key = entry(p, "", ids::ent_api_key, ES_PASSWORD);
    // Sets the mask to an asterisk explicitly, since the default mask character differs between
    // versions of the edit control.
    SendMessageW(key, EM_SETPASSWORDCHAR, L'*', 0);
    button(p, "显示", ids::btn_show_key);
    label(p, "模型 ID (Model ID):", ids::lbl_model, gui.fonts.normal);
    // Editable: the owner may type any model, or pick one the service listed.
    add(p, WC_COMBOBOXW, "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, ids::ent_model,
        gui.fonts.normal);
    button(p, "获取模型列表", ids::btn_fetch_models);
    hint(p, "(例如: mimo-v2.5, deepseek-chat, gpt-4o-mini)", ids::lbl_model_hint);
    group(p, " ⚡ 回复格式与行为参数 ", ids::grp_format);
    check(p, "添加前缀标明 AI 回复:", ids::chk_prefix);
    entry(p, "", ids::ent_prefix);
    label(p, "拟人回复延迟:", ids::lbl_delay, gui.fonts.normal);
    entry(p, "", ids::spin_delay);
    // No buddy is attached here; Layout::engine_tab() ties the arrows to spin_delay. Without
    // UDS_SETBUDDYINT the arrows do not write a number into the entry themselves, they only send
    // notifications.
    add(p, UPDOWN_CLASSW, "", UDS_ARROWKEYS | UDS_ALIGNRIGHT, ids::spin_delay_arrows, gui.fonts.normal);
    label(p, "秒 (模拟真实打字思考时间，防高频回复)", ids::lbl_delay_unit, gui.fonts.normal);
    button(p, "💾 保存所有配置并生效", ids::btn_save_engine);
  }

  void prompt_tab(HWND p) {
    label(p, "🎭 预设人设风格:", ids::lbl_preset, gui.fonts.bold);
    // CBS_DROPDOWNLIST allows picking but not typing. CBS_SORT is left out, so an item's index
    // equals its position in DEFAULT_PROMPTS.
    HWND presets =
        add(p, WC_COMBOBOXW, "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, ids::cbo_presets, gui.fonts.normal);
    for (const auto& preset : DEFAULT_PROMPTS) {
      const std::wstring name = platform::win32::to_wide(std::string(preset.name));
      SendMessageW(presets, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    // Selecting by message raises no CBN_SELCHANGE, so this line alone puts no preset text into
    // the prompt box.
    SendMessageW(presets, CB_SETCURSEL, 0, 0);
    hint(p, "💡 提示: 选择上方预设后，可直接在下方编辑框进行深度定制微调。", ids::lbl_preset_hint);
    multiline(p, ids::txt_prompt, gui.fonts.normal, ES_WANTRETURN);
    button(p, "💾 保存人设 Prompt", ids::btn_save_prompt);
  }

  void whitelist_tab(HWND p) {
    check(p, "🔒 开启白名单模式（开启后【仅回复】白名单中的指定好友，未在名单者不回复）", ids::chk_wl);
    group(p, " 🟢 允许自动回复的好友白名单 ", ids::grp_wl);
    listbox(p, ids::listbox_wl);
    entry(p, "", ids::ent_add_wl);
    button(p, "添加好友", ids::btn_add_wl);
    button(p, "删除选中", ids::btn_del_wl);
    group(p, " 🚫 严格屏蔽黑名单 (群聊/服务号/指定联系人) ", ids::grp_bl);
    listbox(p, ids::listbox_bl);
    entry(p, "", ids::ent_add_bl);
    button(p, "添加屏蔽", ids::btn_add_bl);
    button(p, "删除选中", ids::btn_del_bl);
    // In these four rows the hint opens with the unit of the number, because owner_frame() puts it
    // directly after the entry.
    group(p, " 🧘 不打扰主人 ", ids::grp_owner);
    label(p, "主人停手多久后才操作:", ids::lbl_owner_quiet, gui.fonts.normal);
    entry(p, "", ids::ent_owner_quiet);
    hint(p, "秒 (您正在用键盘或鼠标时，点击和键入先等您停手；0 = 不等)", ids::lbl_owner_quiet_hint);
    label(p, "最长等待:", ids::lbl_owner_wait, gui.fonts.normal);
    entry(p, "", ids::ent_owner_wait);
    hint(p, "秒 (等满仍未停手，这条回复留到稍后再发，不会丢)", ids::lbl_owner_wait_hint);
    label(p, "仅在离开满:", ids::lbl_away, gui.fonts.normal);
    entry(p, "", ids::ent_away);
    hint(p, "分钟后才自动回复 (0 = 关闭；锁屏时无法回复，需解锁)", ids::lbl_away_hint);
    label(p, "亲自回复后暂停:", ids::lbl_takeover, gui.fonts.normal);
    entry(p, "", ids::ent_takeover);
    hint(p, "分钟 (您亲自回复某好友后，这段时间内不再代回他；0 = 关闭)", ids::lbl_takeover_hint);
  }

  void sandbox_tab(HWND p) {
    label(p, "🧪 模拟微信好友提问，测试当前 AI 引擎与 Prompt 的真实回复质量:",
          ids::lbl_test_title, gui.fonts.bold);
    label(p, "好友昵称:", ids::lbl_test_sender, gui.fonts.normal);
    // The nickname and the message start with sample text, so a test can be run without typing
    // anything.
    entry(p, "测试好友", ids::ent_test_sender);
    label(p, "发送内容:", ids::lbl_test_msg, gui.fonts.normal);
    entry(p, "在干嘛呢？晚上一起吃个饭不？", ids::ent_test_msg);
    button(p, "🚀 触发 AI 拟真回复测试", ids::btn_run_test);
    label(p, "AI 回复输出 (与微信聊天完全一致):", ids::lbl_test_out, gui.fonts.small);
    multiline(p, ids::txt_test_out, gui.fonts.normal, ES_WANTRETURN);
  }

  void quiet_tab(HWND p) {
    group(p, " 🌙 免打扰 ", ids::grp_quiet);
    label(p, "免打扰时段:", ids::lbl_quiet_hours, gui.fonts.normal);
    entry(p, "", ids::ent_quiet_hours);
    hint(p, "例如 23:00-07:30, 12:00-13:30 (本机时间，可跨午夜；时段内不截图、不读取、不回复；留空 = 关闭)",
         ids::lbl_quiet_hours_hint);
    label(p, "不回复早于:", ids::lbl_stale, gui.fonts.normal);
    entry(p, "", ids::ent_stale);
    hint(p, "分钟前的消息 (启动或免打扰结束后，按消息上方的时间判断，旧消息记为已读不回复；建议 60；0 = 关闭)",
         ids::lbl_stale_hint);
    group(p, " 🧠 对话记忆 ", ids::grp_memory);
    check(p, "重启后仍记得与每位好友的最近对话", ids::chk_remember);
    hint(p, "加密保存在 quelora_memory_dev.dat，仅当前 Windows 用户可读；每位好友最近 10 条，最多 200 位好友",
         ids::lbl_remember_hint);
    button(p, "🧹 清除对话记忆", ids::btn_clear_memory);
    hint(p, "正在运行的守护进程在下一轮即忘掉所有好友的对话记录", ids::lbl_clear_memory_hint);
    button(p, "💾 保存设置", ids::btn_save_quiet);
  }

  void log_area() {
    group(gui.window, " 📜 实时运行日志 (Auto-Scroll) ", ids::grp_log);
    label(gui.window, "实时日志流 (记录未读红点、好友消息、AI回复详情):", ids::lbl_log_caption, gui.fonts.small);
    button(gui.window, "📌 生成桌面快捷方式", ids::btn_shortcut);
    button(gui.window, "打开日志文件", ids::btn_open_log);
    button(gui.window, "清空日志", ids::btn_clear_log);
    check(gui.window, "意外退出后自动重启", ids::chk_restart_on_exit);
    check(gui.window, "开机自动启动", ids::chk_autostart);
    HWND log = multiline(gui.window, ids::txt_log, gui.fonts.mono, ES_READONLY);
    // Zero asks for the largest limit a multi-line edit supports. The default of roughly 32,000
    // characters would soon be reached by a log that grows piece by piece.
    SendMessageW(log, EM_SETLIMITTEXT, 0, 0);
  }
};

}  // namespace

// gui.window and the fonts must exist before this call, since the controls are created with them.
// layout_widgets() has to follow to give the controls their places.
void build_widgets(QueloraBotGUI& gui) {
  Builder builder{gui};
  builder.status_strip();
  builder.notebook();
  builder.log_area();
  // The test output and the prompt get the same raised limit as the log. This comes after
  // notebook(), which registers both handles.
  SendMessageW(gui.at(ids::txt_test_out), EM_SETLIMITTEXT, 0, 0);
  SendMessageW(gui.at(ids::txt_prompt), EM_SETLIMITTEXT, 0, 0);
  show_page(gui, 0);
}

// `index` must be a valid position in gui.pages. Only the pages change; the tab control's own
// selection is left as it is.
void show_page(QueloraBotGUI& gui, int index) {
  for (std::size_t i = 0; i < gui.pages.size(); ++i) {
    ShowWindow(gui.pages[i], static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
  }
  // The shown page is raised above the tab control, which covers the same area. The zeros are
  // ignored because of SWP_NOMOVE and SWP_NOSIZE.
  SetWindowPos(gui.pages[static_cast<std::size_t>(index)], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

}  // namespace quelora::panel::win32
