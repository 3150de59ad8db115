#pragma once

// Where a recording's pictures start by their decoding times, read from the file's first
// pictures. The libraries take a stream's start from its first picture's presentation time,
// and a damaged one (hours off, while every decoding time runs on) would start the whole
// result there: the clock rules ask this where the picture's start disagrees with the sound's.

#include <cstdint>
#include <filesystem>
#include <optional>

// The earliest presentation time among the first pictures of the stream with `stream_id` (its
// PID) whose presentation follows its decoding within a second, microseconds on the file's own
// clock; none when the file cannot be read or holds no such picture near its start.
std::optional<int64_t> PictureStartByDecodingTime(const std::filesystem::path& file, int stream_id);
