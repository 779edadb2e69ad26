// The run-log lines that name the chat client's state as the daemon finds it: its window,
// what keeps the daemon from reading or operating it, and the client's send key. Each is
// written once when the state begins; the panel reads the run log anyway, so these lines are
// how its status learns of them.
#pragma once

namespace quelora {

// A state's run-log line and the few words the panel's status shows for it.
struct ClientStateWords {
  const char* line;
  const char* status;
};

inline constexpr const char* kClientWindowFoundLine = "🟢 [微信窗口] 已找到微信主窗口";
inline constexpr const char* kClientWindowMissingLine = "🔴 [微信窗口] 未找到微信主窗口，请先登录并打开微信";

// Why the client's window cannot be read or operated now; the cycle waits for the state to end.
inline constexpr ClientStateWords kClientLoginOnly{
    "🟡 [微信窗口] 只找到微信登录窗口：请先登录微信", "只有登录窗口，请先登录"};
inline constexpr ClientStateWords kClientMinimised{
    "🟡 [微信窗口] 微信已最小化，画面无法读取：请把微信窗口还原（放在其他窗口后面也可以）", "已最小化，无法读取"};
inline constexpr ClientStateWords kClientHidden{
    "🟡 [微信窗口] 微信窗口已隐藏（关到了托盘），画面无法读取：请点托盘图标打开微信", "窗口已隐藏（在托盘里），无法读取"};
inline constexpr ClientStateWords kClientElevated{
    "🔴 [微信窗口] 微信以管理员身份运行，系统会拦下本程序的点击和按键：请以普通方式重新启动微信",
    "以管理员身份运行，点击和按键会被拦下"};
inline constexpr ClientStateWords kClientCaptureBlocked{
    "🔴 [微信窗口] 截图被客户端禁止（窗口设置了显示保护），画面无法读取", "截图被客户端禁止"};
inline constexpr ClientStateWords kClientBlankFrame{
    "🔴 [微信画面] 截到的微信画面全黑或只有一种颜色，无法读取：请确认微信窗口正常显示", "画面全黑或纯色，无法读取"};

// The send key: our text still in the box after Enter.
inline constexpr ClientStateWords kClientCtrlEnterSends{
    "⌨️ [发送键] 按回车后文字仍在输入框里：微信可能设为 Ctrl+Enter 发送，请在微信 设置 → 快捷键 → 发送消息 中改为 Enter",
    "发送键为 Ctrl+Enter，请在 设置 → 快捷键 → 发送消息 改为 Enter"};
inline constexpr const char* kClientEnterSendsLine = "⌨️ [发送键] 按回车已能发出消息";

}  // namespace quelora
