// The twelve built-in persona prompts offered by the prompt tab's preset selector.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quelora::panel {

struct PersonaPreset {
  std::string_view name;
  std::string_view text;
};

// In selector order; entry 0 is the default persona and the sandbox's fallback prompt.
extern const std::array<PersonaPreset, 12> DEFAULT_PROMPTS;

// The preset text for a selector name; nullopt for a name that is not in the table.
std::optional<std::string_view> preset_text(std::string_view name);

}  // namespace quelora::panel
