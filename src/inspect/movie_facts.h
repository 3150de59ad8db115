#pragma once

// What the card reader needs of an MP4 or MOV file, read from its index (the moov box) alone,
// without decoding a picture: a folder of 4K clips is looked at in a moment.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct MovieFacts {
  bool opened = false;  // false: `problem` says why, in a note's words
  std::string problem;
  int64_t duration_us = 0;
  // Each stream's kind, codec and picture size or sound layout, in file order: the files of
  // one scene carry the same.
  std::string streams;
  std::optional<int64_t> created_seconds;  // the container's creation time, UTC, Unix seconds
  // The first picture's time code as a frame count, and the picture count: the next file of a
  // split scene starts where this one's pictures end.
  std::optional<int64_t> timecode_frame;
  int64_t picture_count = 0;
  std::string camera_make;  // from the container's tags; empty: none
  std::string camera_model;
};

MovieFacts ReadMovieFacts(const std::filesystem::path& file);

// The creation time as the card listing gives dates: "2024-06-01T10:15:00+00:00".
std::string UtcDateText(int64_t unix_seconds);
