/*
 * Turns the option lists' texts into the values a conversion uses, and applies a preset by looking
 * up each of its list positions in those lists. The two number readers differ: WholeNumber refuses
 * any text that is not wholly a number, while WholeNumberOf takes the leading digits and yields 0
 * on failure.
 */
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
    // ranges::equal also requires equal lengths, so "mpeg2 hd" matches "MPEG2 HD" but "MPEG2"
    // matches nothing.
    if (std::ranges::equal(preset.menu_text, menu_text, same_letters)) return preset;
  }
  return std::nullopt;
}

namespace {

std::optional<long> WholeNumber(std::string_view text) {
  long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

int32_t WholeNumberOf(std::string_view text) {
  int32_t number = 0;
  // The error is ignored: "" and "abc" give 0, and "750k" gives 750.
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

}  // namespace

int32_t AudioKilobitsOf(std::string_view entry) {
  return WholeNumberOf(entry);
}

AspectChoice AspectOf(std::string_view entry) {
  // Any text other than the first entry, "4/3", counts as 16:9.
  return entry == kAspectList[0] ? AspectChoice::k4x3 : AspectChoice::k16x9;
}

void ApplyPreset(const Preset& preset, ConversionChoices& choices) {
  choices.format = &kFormatTable[preset.format];
  choices.size = ParsePictureSize(kSizeList[preset.size]);
  choices.aspect = AspectOf(kAspectList[preset.aspect]);
  // Every kFpsList entry parses, so the optional holds a value here.
  const std::optional<PictureRate> rate = ParsePictureRate(kFpsList[preset.fps]);
  choices.rate = rate->rate;
  choices.fps = rate->fps;
  choices.video_kilobits = WholeNumberOf(preset.video_bitrate);
  // An empty quality gives kUsualQuality and "0" gives kAtBitRate; an empty key interval gives 0.
  choices.quality = ParseQuality(preset.quality);
  choices.key_interval = WholeNumberOf(preset.key_interval);
  choices.audio_kilobits = AudioKilobitsOf(kAudioBitrateList[preset.audio_bitrate]);
}

std::optional<PictureSize> ParsePictureSize(std::string_view text) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const std::optional<long> width = WholeNumber(text.substr(0, x));
  const std::optional<long> height = WholeNumber(text.substr(x + 1));
  // "1280x720" gives 1280 by 720; "1280x", "x720", "0x720" and "12ax720" give none.
  if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  return PictureSize{static_cast<int32_t>(*width), static_cast<int32_t>(*height)};
}

std::optional<PictureRate> ParsePictureRate(std::string_view text) {
  if (text == kFpsSameAsRecording) return PictureRate{RateChoice::kSameAsRecording, 0.0f};
  if (text == kFpsOnePerField) return PictureRate{RateChoice::kOnePerField, 0.0f};
  float fps = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fps);
  // The negated comparison also refuses NaN; "23.976" gives 23.976, while "0" and "-5" give none.
  if (error != std::errc() || end != text.data() + text.size() || !(fps > 0.0f)) {
    return std::nullopt;
  }
  return PictureRate{RateChoice::kAsAsked, fps};
}

bool IsEncodableSize(const PictureSize& size) {
  for (const int32_t side : {size.width, size.height}) {
    if (side % 2 != 0 || side < kSmallestSide || side > kLargestSide) return false;
  }
  return true;
}

int32_t ParseQuality(std::string_view text) {
  if (text.empty()) return kUsualQuality;
  const std::optional<long> factor = WholeNumber(text);
  return factor && *factor > 0 ? static_cast<int32_t>(*factor) : kAtBitRate;
}
