/*
 * Turns the parsed settings into a DaemonSettings, with one small reader for each kind of value. A
 * reader gives back something usable whatever it finds: an absent key quietly takes its default,
 * and an unusable value adds a warning that states the consequence. read_daemon_settings works on
 * the JSON alone. load_daemon_settings loads the file, calls it, and compares the warnings with
 * those of the previous read kept in the daemon's state, so that only new ones reach the run log.
 */
#include "daemon/core/daemon_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>

namespace quelora {
namespace {

using Warnings = std::vector<std::string>;

// The kind of value the file holds, as the owner would call it.
std::string kind_of(const Settings& value) {
  if (value.is_string()) return "文字";
  if (value.is_boolean()) return "true/false";
  if (value.is_number()) return "数字";
  if (value.is_array()) return "列表";
  if (value.is_object()) return "对象";
  return "null";
}

void warn_bad_value(Warnings& warnings, const std::string& key, const std::string& wanted, const Settings& found,
                    const std::string& consequence) {
  // `wanted` is joined directly to the Chinese text, so callers whose wording starts with a Latin
  // letter or a digit pass it with a leading space.
  warnings.push_back("⚠️ 设置 " + key + " 应为" + wanted + "，文件里是" + kind_of(found) + "：" + consequence);
}

const Settings* member(const Settings& object, const char* key) {
  const auto it = object.find(key);
  // The pointer leads into `object` and is valid only while that lives unchanged. A key set to
  // null is present, not absent, so the readers warn about it.
  return it == object.end() ? nullptr : &*it;
}

bool read_flag(const Settings& settings, const char* key, bool fallback, const std::string& consequence,
               Warnings& warnings) {
  const Settings* value = member(settings, key);
  if (!value) return fallback;
  // Only a JSON boolean is accepted; 1 or a quoted "true" gives the fallback and a warning.
  if (value->is_boolean()) return value->get<bool>();
  warn_bad_value(warnings, key, " true 或 false", *value, consequence);
  return fallback;
}

// `key` is looked up in `object`, while `shown_key` is what the warning prints. They differ for
// nested members, such as model shown as openai_api.model.
std::string read_text(const Settings& object, const std::string& shown_key, const char* key,
                      const std::string& consequence, Warnings& warnings) {
  const Settings* value = member(object, key);
  if (!value) return "";
  if (value->is_string()) return value->get<std::string>();
  warn_bad_value(warnings, shown_key, "文字", *value, consequence);
  return "";
}

// Nothing when the member is there but is not a list of texts.
std::optional<std::vector<std::string>> read_text_list(const Settings& settings, const char* key,
                                                       const std::string& consequence, Warnings& warnings) {
  const Settings* value = member(settings, key);
  // An absent list is simply empty. Nothing is returned only for a malformed one, so the caller
  // can tell the two apart.
  if (!value) return std::vector<std::string>{};
  // A single entry that is not text makes the whole list unusable. Dropping just that entry would
  // shorten a blacklist while badges were still followed.
  if (value->is_array() && std::all_of(value->begin(), value->end(), [](const Settings& v) { return v.is_string(); })) {
    return value->get<std::vector<std::string>>();
  }
  warn_bad_value(warnings, key, "文字的列表", *value, consequence);
  return std::nullopt;
}

// A setting's number as the owner would write it: at most one decimal, none when whole.
std::string decimal_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  std::string shown = text;
  // 5 is printed as "5.0" and cut to "5"; 2.5 stays as it is.
  if (shown.size() > 2 && shown.ends_with(".0")) shown.resize(shown.size() - 2);
  return shown;
}

// A decimal number with optional surrounding white space and sign, as the settings file
// may hold the pause as text.
std::optional<double> parse_decimal(std::string_view text) {
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  // std::from_chars takes a leading minus but no plus, so the plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number has to reach the end of the text: "2s" is refused, although from_chars alone would
  // read 2 from it. "nan" and "inf" do parse, so the caller has to test for a finite value.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

double read_pause(const Settings& settings, Warnings& warnings) {
  const char* key = "check_interval_seconds";
  const Settings* value = member(settings, key);
  if (!value) return kDefaultPauseSeconds;
  std::optional<double> seconds;
  if (value->is_number()) seconds = value->get<double>();
  if (value->is_string()) seconds = parse_decimal(value->get<std::string>());
  const std::string range = " 0 到 " + std::to_string(static_cast<int>(kMaxPauseSeconds)) + " 之间的秒数";
  // The finite test must come before the comparisons are relied on: NaN is neither below 0 nor
  // above the maximum and would be returned as the pause, and infinity would be capped to the
  // maximum.
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0.0) {
    warn_bad_value(warnings, key, range, *value, "每轮之间按 2 秒暂停");
    return kDefaultPauseSeconds;
  }
  // A value that is too large is capped, not replaced by the default: 7200 gives 3600, while -1
  // gives 2.
  if (*seconds > kMaxPauseSeconds) {
    warnings.push_back("⚠️ 设置 " + std::string(key) + " 应为" + range + "，文件里的值更大：每轮之间按 " +
                       std::to_string(static_cast<int>(kMaxPauseSeconds)) + " 秒暂停");
    return kMaxPauseSeconds;
  }
  return *seconds;
}

// A number from 0 to the key's largest value; anything else is the key's default.
double read_bounded_number(const Settings& settings, const OwnerPresenceKey& setting, Warnings& warnings) {
  const Settings* value = member(settings, setting.key);
  if (!value) return setting.fallback;
  if (value->is_number()) {
    const double number = value->get<double>();
    // Both ends are allowed. Unlike the pause, a number above the maximum is not capped but falls
    // through to the default.
    if (std::isfinite(number) && number >= 0.0 && number <= setting.max) return number;
  }
  // A number gets here only when it is out of range. kind_of would call it 数字, the very kind the
  // warning asks for, so it has its own wording.
  const std::string found = value->is_number() ? "范围之外的数字" : kind_of(*value);
  warnings.push_back("⚠️ 设置 " + std::string(setting.key) + " 应为 0 到 " + decimal_text(setting.max) +
                     " 之间的数字，文件里是" + found + "：按默认值 " + decimal_text(setting.fallback) + " 处理");
  return setting.fallback;
}

// The usable windows; a list that is not one gives none, an entry that is no window is left out.
std::vector<QuietWindow> read_quiet_hours(const Settings& settings, Warnings& warnings) {
  const Settings* value = member(settings, kQuietHoursKey);
  std::vector<QuietWindow> windows;
  if (!value) return windows;
  if (!value->is_array()) {
    warn_bad_value(warnings, kQuietHoursKey, "时段的列表（如 \"23:00-07:30\"）", *value, "没有免打扰时段");
    return windows;
  }
  for (const Settings& entry : *value) {
    // An entry that is not text never reaches the parser. It ends in the same empty result as text
    // that is no window, and so in the same warning.
    const auto window = entry.is_string() ? parse_quiet_window(entry.get<std::string>()) : std::nullopt;
    if (window) {
      windows.push_back(*window);
    } else {
      // dump() prints the entry as JSON, quotes included, so the owner can find it in the file as
      // written.
      warnings.push_back("⚠️ 设置 " + std::string(kQuietHoursKey) + " 里的 " + entry.dump() +
                         " 不是 HH:MM-HH:MM 形式的时段（开始和结束不能相同）：忽略这一项，其余时段照常生效");
    }
  }
  return windows;
}

// A whole number from 0; anything else counts as 0, which at worst clears the memory once.
std::int64_t read_clear_count(const Settings& settings, Warnings& warnings) {
  const Settings* value = member(settings, kMemoryClearCountKey);
  if (!value) return 0;
  // The JSON parser holds an integer without a minus sign as unsigned. The limit is tested before
  // the conversion, because a larger value does not fit std::int64_t.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max()) {
    return value->get<std::int64_t>();
  }
  // is_number_integer is also true for unsigned values, so those are excluded here; otherwise one
  // refused above for its size could be converted after all.
  if (value->is_number_integer() && !value->is_number_unsigned() && value->get<std::int64_t>() >= 0) {
    return value->get<std::int64_t>();
  }
  // 3.0 ends here too, as it is held as a floating-point number and not as an integer.
  warn_bad_value(warnings, kMemoryClearCountKey, "不小于 0 的整数", *value, "按 0 处理");
  return 0;
}

// The keys read for each reply are checked here as well, so their warnings come with the
// cycle's and not only once a message arrives.
void check_service_keys(const Settings& settings, Warnings& warnings) {
  // The texts are thrown away; the calls are made for their warnings alone.
  for (const char* key : {"api_url", "api_key", "api_model"}) read_text(settings, key, key, "忽略此项", warnings);
  if (const Settings* service = member(settings, "openai_api")) {
    if (!service->is_object()) {
      warn_bad_value(warnings, "openai_api", "对象", *service, "使用默认的接口地址和模型，且没有 API Key");
    } else {
      for (const char* key : {"api_base", "api_key", "model"}) {
        read_text(*service, std::string("openai_api.") + key, key, "按空值处理", warnings);
      }
    }
  }
  if (const Settings* personas = member(settings, "friend_personas"); personas && !personas->is_object()) {
    warn_bad_value(warnings, "friend_personas", "对象（好友名 → 人设）", *personas, "所有好友使用默认人设");
  }
  // The test is on the resolved settings and not on one member, since api_key can stand at the top
  // level or inside openai_api.
  if (resolve_service_settings(settings).lacks_key()) {
    warnings.push_back(
        "⚠️ 未设置 API Key（或已保存的 Key "
        "无法在本机解密）：无法调用大模型，每位好友最多收到一次固定的兜底回复，填写 Key 后补上回复。"
        "请在控制中心填写 API Key 并保存。");
  }
}

}  // namespace

DaemonSettings read_daemon_settings(const Settings& settings) {
  DaemonSettings read;
  // Without this early return each key would count as absent, and two absent lists leave
  // follow_unread_badges on. That is why it is switched off by hand here.
  if (!settings.is_object()) {
    read.follow_unread_badges = false;
    read.warnings.push_back(
        "⚠️ 设置文件的最外层不是 JSON 对象 {…}：不回复任何好友，也不点开未读会话，每轮之间按 "
        "2 "
        "秒暂停");
    return read;
  }
  Warnings& warnings = read.warnings;
  read.whitelist_mode = read_flag(settings, "whitelist_mode", true, "按开启处理，只跟随白名单好友的未读红点", warnings);
  const auto whitelist = read_text_list(settings, "whitelist", "不回复任何好友，也不点开未读会话", warnings);
  const auto blacklist = read_text_list(settings, "blacklist", "不点开任何未读会话，以免打开黑名单里的会话", warnings);
  read.whitelist = whitelist.value_or(std::vector<std::string>{});
  read.blacklist = blacklist.value_or(std::vector<std::string>{});
  // What counts is whether both lists could be read, not whether they hold anything: two empty
  // lists still leave this on.
  read.follow_unread_badges = whitelist && blacklist;
  read.include_prefix = read_flag(settings, "include_prefix", false, "回复前不加前缀", warnings);
  read.reply_prefix = read_text(settings, "reply_prefix", "reply_prefix", "前缀按空处理", warnings);
  read.pause_seconds = read_pause(settings, warnings);
  // The values are given by position, so their order has to follow that of the fields in
  // OwnerPresenceSettings.
  read.owner_presence = {read_bounded_number(settings, kOwnerQuietSeconds, warnings),
                         read_bounded_number(settings, kOwnerWaitMaxSeconds, warnings),
                         read_bounded_number(settings, kReplyOnlyWhenAwayMinutes, warnings),
                         read_bounded_number(settings, kOwnerTakeoverMinutes, warnings)};
  read.quiet_hours = read_quiet_hours(settings, warnings);
  read.stale_after_minutes = read_bounded_number(settings, kStaleAfterMinutes, warnings);
  read.remember_across_restarts =
      read_flag(settings, kRememberAcrossRestartsKey, false, "按关闭处理，对话记忆不保存到文件", warnings);
  read.memory_clear_count = read_clear_count(settings, warnings);
  check_service_keys(settings, warnings);
  return read;
}

DaemonSettings load_daemon_settings(DaemonContext& ctx) {
  DaemonSettings read = read_daemon_settings(load_daemon_config(ctx.files.settings, ctx.os.protect));
  // Warnings are compared by their full text, so a key whose value changes from one wrong kind to
  // another is logged again.
  std::set<std::string> now(read.warnings.begin(), read.warnings.end());
  for (const std::string& warning : read.warnings) {
    if (!ctx.state.settings_warnings.contains(warning)) ctx.log.log(warning);
  }
  // The loop above still needs the previous set, so it is replaced only now. Merging the two
  // instead would keep a returning warning silent.
  ctx.state.settings_warnings = std::move(now);
  return read;
}

}  // namespace quelora
