/*
 * Turns a job's picture request into working settings: ApplyVideoRequest copies codec, tag and
 * size, picks the frame rate and sets the shown aspect from a table of choices. SampleAspectRatio
 * returns {0, 1} until width, height and aspect_ratio are set. WriteRateLimits stores the bit-rate
 * ceiling and floor as options.
 */
#include "engine/job/picture_geometry.h"

#include <array>
#include <cstdlib>
#include <string>

namespace {

struct RateRange {
  float low;  // low <= fps < low + 1
  AVRational rate;
};

// NTSC-style and fractional rates, tried after the exact whole rates.
constexpr std::array<RateRange, 8> kRateRanges{{
    {29, {30000, 1001}},
    {23, {24000, 1001}},
    {14, {15000, 1001}},
    {12, {25, 2}},
    {11, {12000, 1001}},
    {7, {15, 2}},
    {6, {25, 4}},
    {5, {6000, 1001}},
}};

constexpr std::array<float, 6> kExactRates{10, 15, 25, 30, 24, 60};

void ApplyFrameRate(JobSettings& settings) {
  if (settings.request.video.rate_choice != RateChoice::kAsAsked) {
    // A recording_rate of {0, 1} leaves frame_rate as it was.
    if (settings.recording_rate.num > 0) settings.frame_rate = settings.recording_rate;
    return;
  }
  const float fps = settings.request.video.fps;
  for (float exact : kExactRates) {
    if (fps == exact) {
      settings.frame_rate = {static_cast<int>(fps), 1};
      return;
    }
  }
  for (const RateRange& range : kRateRanges) {
    // Example: 29.97 misses the exact rates, which are compared as exact floats, and falls in 29
    // <= fps < 30, giving 30000/1001; 12.5 gives 25/2.
    if (fps >= range.low && fps < range.low + 1) {
      settings.frame_rate = range.rate;
      return;
    }
  }
  // Any other rate keeps what the last input gave.
}

constexpr std::array<const char*, 8> kAspectTexts{nullptr, "4:3", "16:9", "1:1",
                                                  "3:2",   "5:4", "11:9", "12:5"};

}  // namespace

void ApplyVideoRequest(JobSettings& settings) {
  const VideoRequest& video = settings.request.video;
  settings.video_codec_id = video.codec;
  settings.video_codec_tag = video.tag;
  ApplyFrameRate(settings);
  settings.width = video.width;
  settings.height = video.height;
  // Choice 0, or any outside 1 to 7, leaves aspect_ratio as it was; the table's index 0 is null.
  if (video.aspect_choice >= 1 && video.aspect_choice <= 7) {
    ParseAspect(settings, kAspectTexts[video.aspect_choice]);
  }
}

void WriteRateLimits(int32_t video_bit_rate, OptionStore& options) {
  // The ceiling is never below 9 Mbit/s, whatever the target preset wrote before.
  const int32_t max_rate = video_bit_rate > 9000000 ? video_bit_rate : 9000000;
  options.SetOption("maxrate", std::to_string(max_rate));
  options.SetOption("minrate", "0");
}

void ParseAspect(JobSettings& settings, std::string_view text) {
  const std::string aspect(text);
  double value = 0.0;
  if (const size_t colon = aspect.find(':'); colon != std::string::npos) {
    char* end = nullptr;
    const long x = std::strtol(aspect.c_str(), &end, 10);
    long y = 0;
    // y is read only when x's digits end exactly at the colon: "4.5:3" stops at the dot and
    // returns unchanged.
    if (end == aspect.c_str() + colon) y = std::strtol(end + 1, &end, 10);
    if (x <= 0 || y <= 0) return;
    value = static_cast<double>(x) / static_cast<double>(y);
  } else {
    value = std::strtod(aspect.c_str(), nullptr);
  }
  // Text without a colon goes through strtod; 0 or unparsable text leaves aspect_ratio unchanged.
  if (value != 0.0) settings.aspect_ratio = static_cast<float>(value);
}

AVRational SampleAspectRatio(const JobSettings& settings) {
  if (settings.width <= 0 || settings.height <= 0 || settings.aspect_ratio <= 0.0f) return {0, 1};
  // Example: 720x480 at 16:9 gives 1.7778 × 480 / 720 ≈ 1.1852, which av_d2q turns into 32/27 with
  // terms at most 255.
  const float ratio = settings.aspect_ratio * settings.height / settings.width;
  return av_d2q(ratio, 255);
}
