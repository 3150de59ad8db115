#include "batch/conversion_choices.h"

#include <charconv>

#include "batch/option_lists.h"

namespace {

std::optional<long> WholeNumber(std::string_view text) {
  long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace

EncodingChoices EncodingOf(const ConversionChoices& choices) {
  EncodingChoices encoding;
  encoding.rate_choice = choices.rate;
  encoding.fps = choices.rate == RateChoice::kAsAsked ? choices.fps : 0.0f;
  encoding.video_bit_rate = std::min(choices.video_kilobits, kMaxVideoKilobits) * 1000;
  encoding.audio_bit_rate = choices.audio_kilobits * 1000;
  encoding.aspect_choice = choices.aspect == AspectChoice::k4x3 ? 1 : 2;
  encoding.deinterlace = choices.deinterlace;
  encoding.quality = choices.quality;
  encoding.key_interval = choices.key_interval;
  encoding.speed = choices.speed;
  if (choices.size) {
    encoding.width = choices.size->width;
    encoding.height = choices.size->height;
  }
  return encoding;
}

std::optional<PictureSize> ParsePictureSize(std::string_view text) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const std::optional<long> width = WholeNumber(text.substr(0, x));
  const std::optional<long> height = WholeNumber(text.substr(x + 1));
  if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  return PictureSize{static_cast<int32_t>(*width), static_cast<int32_t>(*height)};
}

std::optional<PictureRate> ParsePictureRate(std::string_view text) {
  if (text == kFpsSameAsRecording) return PictureRate{RateChoice::kSameAsRecording, 0.0f};
  if (text == kFpsOnePerField) return PictureRate{RateChoice::kOnePerField, 0.0f};
  float fps = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), fps);
  if (error != std::errc() || end != text.data() + text.size() || !(fps > 0.0f)) {
    return std::nullopt;
  }
  return PictureRate{RateChoice::kAsAsked, fps};
}

int32_t ParseQuality(std::string_view text) {
  if (text.empty()) return kUsualQuality;
  const std::optional<long> factor = WholeNumber(text);
  return factor && *factor > 0 ? static_cast<int32_t>(*factor) : kAtBitRate;
}
