#include "daemon/reply/reply_prompt.h"

#include <cmath>
#include <ctime>

namespace quelora {

std::string persona_for(const Settings& settings, const std::string& contact) {
  if (!settings.is_object()) return kDefaultFriendPersona;
  const auto personas = settings.find("friend_personas");
  if (personas == settings.end() || !personas->is_object()) return kDefaultFriendPersona;
  const auto entry = personas->find(contact);
  if (entry == personas->end()) return kDefaultFriendPersona;
  // A value that is not text is written as its JSON form rather than dropped.
  return entry->is_string() ? entry->get<std::string>() : entry->dump();
}

std::string format_clock_time(double system_seconds) {
  const std::time_t seconds = static_cast<std::time_t>(std::floor(system_seconds));
  // The daemon runs on one thread, so the shared buffer of localtime is safe here.
  const std::tm* local = std::localtime(&seconds);
  char text[8] = "00:00";
  if (local) std::strftime(text, sizeof text, "%H:%M", local);
  return text;
}

std::string system_message_content(const std::string& contact, const std::string& now_time,
                                   const std::string& persona) {
  return "你现在是微信账号的主人本人（真实真人），正在微信上与好友【" + contact + "】聊天。当前时间是" + now_time +
         "。\n【专属人设风格】：" + persona +
         "\n【对话规则】：直接输出发给对方的一句中文，口语化自然、简练得体。严禁括号描写心理活动，严禁透露AI身份。";
}

}  // namespace quelora
