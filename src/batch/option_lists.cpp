#include "batch/option_lists.h"

#include <algorithm>
#include <cctype>
#include <charconv>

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

namespace {

int32_t WholeNumberOf(std::string_view text) {
  int32_t number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

}  // namespace

int32_t AudioKilobitsOf(std::string_view entry) {
  return WholeNumberOf(entry);
}

AspectChoice AspectOf(std::string_view entry) {
  return entry == kAspectList[0] ? AspectChoice::k4x3 : AspectChoice::k16x9;
}

void ApplyPreset(const Preset& preset, ConversionChoices& choices) {
  choices.format = &kFormatTable[preset.format];
  choices.size = ParsePictureSize(kSizeList[preset.size]);
  choices.aspect = AspectOf(kAspectList[preset.aspect]);
  const std::optional<PictureRate> rate = ParsePictureRate(kFpsList[preset.fps]);
  choices.rate = rate->rate;
  choices.fps = rate->fps;
  choices.video_kilobits = WholeNumberOf(preset.video_bitrate);
  choices.quality = ParseQuality(preset.quality);
  choices.key_interval = WholeNumberOf(preset.key_interval);
  choices.audio_kilobits = AudioKilobitsOf(kAudioBitrateList[preset.audio_bitrate]);
}
