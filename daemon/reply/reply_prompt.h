// The system message that casts the model as the account's owner talking to one contact.
#pragma once

#include <string>

#include "common/settings.h"

namespace quelora {

inline constexpr const char* kDefaultFriendPersona = "幽默风趣、随和自然的真实好友";

// The contact's entry of `friend_personas` when there is one (whatever its text), else the
// default persona.
std::string persona_for(const Settings& settings, const std::string& contact);

// Local time of the given system-clock seconds as "%H:%M".
std::string format_clock_time(double system_seconds);

// Three lines joined by line feeds, none at the end.
std::string system_message_content(const std::string& contact, const std::string& now_time, const std::string& persona);

}  // namespace quelora
