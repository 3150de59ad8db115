#include "batch/option_lists.h"

#include <algorithm>
#include <cctype>

std::optional<Preset> FindPreset(std::string_view menu_text) {
  const auto same_letters = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  for (const Preset& preset : kPresetTable) {
    if (std::ranges::equal(preset.menu_text, menu_text, same_letters)) return preset;
  }
  return std::nullopt;
}
