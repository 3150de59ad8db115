#include "batch/size_estimate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <system_error>

#include "engine/job/format_table.h"
#include "inspect/stream_ends.h"
#include "inspect/stream_probe.h"

namespace {

// Headers, indexes and packet framing: measured 1 to 3 % over the streams' rates on 32 s
// results in every format.
constexpr double kContainerShare = 1.02;
constexpr double kWavBytesPerSecond = 48'000.0 * 2 * 2;

// No bit rate says how large such a result grows: a constant quality, or the camera's picture.
bool SizeFollowsThePicture(const ConversionChoices& choices, double video_bits) {
  const FormatRow* format = choices.format;
  if (!format) return false;
  const bool at_bit_rate = choices.quality == kAtBitRate && video_bits > 0.0;
  return format->copies_picture || (format->default_quality > 0 && !at_bit_rate);
}

}  // namespace

std::optional<int64_t> EstimateResultBytes(const ConversionChoices& choices,
                                           double duration_seconds) {
  const EncodingChoices encoding = EncodingOf(choices);
  const double video_bits = encoding.video_bit_rate;
  if (SizeFollowsThePicture(choices, video_bits)) return std::nullopt;
  const double audio_bits = encoding.audio_bit_rate;
  const double bytes =
      std::max(duration_seconds, 0.0) * (video_bits + audio_bits) / 8.0 * kContainerShare;
  return static_cast<int64_t>(bytes);
}

double EstimateSeconds(double container_seconds, const std::filesystem::path& source) {
  // Far below the lowest AVCHD rate (5 Mbit/s) and below a small still picture with its
  // sound: no recording is cut short by this bound, while a damaged clock that makes seconds
  // claim hours is held to minutes. (At 1 Mbit/s a small, quiet recording was cut to a quarter
  // of its length, and its estimate with it.)
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(source, error);
  if (error) return container_seconds;
  return std::min(container_seconds, static_cast<double>(bytes) * 8 / kLowestBitsPerSecond);
}

double RecordingSeconds(const std::filesystem::path& file) {
  const StreamEnds ends = ReadStreamEnds(file);
  if (ends.has_pictures && ends.last_picture_us >= ends.first_picture_us) {
    const int64_t length_us = ends.last_picture_us - ends.first_picture_us + ends.picture_us;
    return EstimateSeconds(static_cast<double>(length_us) / 1e6, file);
  }
  int32_t container_seconds = 0;
  StreamProbe(file, nullptr, container_seconds);
  return EstimateSeconds(container_seconds, file);
}

int64_t EstimateIntermediateBytes(int64_t result_bytes, double duration_seconds) {
  return result_bytes + static_cast<int64_t>(std::max(duration_seconds, 0.0) * kWavBytesPerSecond);
}

std::string SpaceShortfall(const std::vector<SpaceNeed>& needs) {
  std::map<std::filesystem::path, int64_t> by_folder;
  for (const SpaceNeed& need : needs) by_folder[need.folder] += need.bytes;
  for (const auto& [folder, bytes] : by_folder) {
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(folder, error);
    // A folder whose room cannot be asked is left to the conversion to find out.
    if (error || static_cast<int64_t>(space.available) >= bytes) continue;
    return "needs about " + ByteCountText(bytes) + ", " +
           ByteCountText(static_cast<int64_t>(space.available)) + " free in " + folder.string();
  }
  return {};
}

std::string ByteCountText(int64_t bytes) {
  constexpr const char* kUnits[] = {"bytes", "KB", "MB", "GB", "TB"};
  double amount = static_cast<double>(bytes);
  int unit = 0;
  while (amount >= 1000.0 && unit + 1 < static_cast<int>(std::size(kUnits))) {
    amount /= 1000.0;
    ++unit;
  }
  // One decimal where it tells something: "4.2 GB", but "830 KB" and "12 bytes".
  const int decimals = unit >= 2 && amount < 100.0 ? 1 : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.*f %s", decimals, amount, kUnits[unit]);
  return text;
}
