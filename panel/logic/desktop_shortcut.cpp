#include "panel/logic/desktop_shortcut.h"

#include <exception>
#include <fstream>
#include <stdexcept>

#include "common/paths.h"
#include "common/unicode_text.h"

namespace quelora::panel {
namespace {

// A script host waiting on something it will never get must not hold the window forever.
constexpr double kScriptHostTimeoutSeconds = 60.0;

// A VBScript string literal: a quotation mark inside is doubled, so no value can end the
// literal early and add statements to the script.
std::string vbs_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string vbs_path(const std::filesystem::path& path) { return vbs_string(path_to_utf8(path)); }

void write_script(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path_to_utf8(file));
}

}  // namespace

ShortcutPlan plan_desktop_shortcut(const std::filesystem::path& home_dir, const std::filesystem::path& workspace_dir,
                                   const std::filesystem::path& running_panel) {
  ShortcutPlan plan;
  plan.shortcut_file = home_dir / "Desktop" / path_from_utf8(kShortcutName);
  const auto packaged = workspace_dir / path_from_utf8(kPackagedPanelName);
  std::error_code ignored;
  plan.target = std::filesystem::exists(packaged, ignored) ? packaged : running_panel;
  plan.working_dir = workspace_dir;
  plan.icon_location = path_to_utf8(plan.target) + ",0";
  return plan;
}

std::string shortcut_script_text(const ShortcutPlan& plan) {
  const std::string lines[] = {
      "Set WshShell = CreateObject(\"WScript.Shell\")",
      "Set oShortcut = WshShell.CreateShortcut(" + vbs_path(plan.shortcut_file) + ")",
      "oShortcut.TargetPath = " + vbs_path(plan.target),
      "oShortcut.Arguments = " + vbs_string(""),
      "oShortcut.WorkingDirectory = " + vbs_path(plan.working_dir),
      "oShortcut.IconLocation = " + vbs_string(plan.icon_location),
      "oShortcut.Description = \"Quelora 自动回复 - 开发版\"",
      "oShortcut.Save",
  };
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

std::string encode_script(const std::string& utf8, const CharEncoder& encode_char) {
  std::string bytes;
  for (const char32_t c : decode_utf8(utf8)) bytes += encode_char(c);
  return bytes;
}

Notice create_desktop_shortcut(ShortcutContext& context) {
  const auto script = context.workspace_dir / kShortcutScriptName;
  std::error_code ignored;
  try {
    const auto plan = plan_desktop_shortcut(context.home_dir, context.workspace_dir, context.running_panel);
    write_script(script, encode_script(shortcut_script_text(plan), context.encode_char));
    const int exit_code = context.shell.run_and_wait("cscript //nologo \"" + path_to_utf8(script) + "\"",
                                                     kScriptHostTimeoutSeconds);
    if (exit_code == -1) throw std::runtime_error("cscript could not be started");
    if (std::filesystem::exists(script, ignored)) std::filesystem::remove(script);
    return {NoticeIcon::information, "创建成功", "🎉 已成功在桌面创建快捷方式！\n\n快捷方式: Quelora回复-开发版.lnk"};
  } catch (const std::exception& e) {
    std::filesystem::remove(script, ignored);  // never leave the script behind
    return {NoticeIcon::error, "错误", std::string("创建快捷方式失败: ") + e.what()};
  }
}

}  // namespace quelora::panel
