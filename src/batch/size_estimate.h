#pragma once

// How large a row's result will be, and whether a batch's results fit where they go, so that
// a batch that cannot fit is refused before any work rather than failing on a full disk.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/conversion_choices.h"

// The result's bytes for `duration_seconds` of recording: the picture's and the sound's bit
// rates over that time, and the container's own share. None at constant quality (MP4 H.264
// with a video bit rate of 0), whose size depends on the pictures themselves.
std::optional<int64_t> EstimateResultBytes(const ConversionChoices& choices,
                                           double duration_seconds);

// How long the recording in `source` can last, for an estimate: its container's duration, but
// no longer than its bytes allow at kLowestBitsPerSecond. A damaged clock can make a recording
// of seconds claim hours, and its batch must not be refused for room.
inline constexpr double kLowestBitsPerSecond = 128'000;
double EstimateSeconds(double container_seconds, const std::filesystem::path& source);

// How long a file lasts for an estimate: from its first and last pictures' times, read at its
// two ends without decoding; else as the library reckons it, which decodes the opening
// pictures and holds a 1080p recording up by a good part of a second. Bounded as above.
double RecordingSeconds(const std::filesystem::path& file);

// The intermediate files a row makes at most at once: the picture pass's file and the sound
// as 16-bit stereo WAV at 48 kHz.
int64_t EstimateIntermediateBytes(int64_t result_bytes, double duration_seconds);

struct SpaceNeed {
  std::filesystem::path folder;
  int64_t bytes = 0;
};

// Empty when every folder has room for what it needs (needs of the same folder add up), else
// "needs about 4.2 GB, 1.1 GB free in FOLDER" for the first that has not.
std::string SpaceShortfall(const std::vector<SpaceNeed>& needs);

// "830 KB", "12.4 MB", "4.2 GB" (powers of 1000).
std::string ByteCountText(int64_t bytes);
