#pragma once

// When a transport-stream file's pictures start and end, read cheaply: the first pictures
// from its start, the last from its final megabytes, so that a folder of long recordings is
// looked at in a moment.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

struct StreamEnds {
  bool transport_stream = false;             // libavformat reads the file as one
  bool has_pictures = false;                 // the times below are known
  int64_t first_picture_us = 0;              // presentation times on the file's own clock
  int64_t last_picture_us = 0;               // the start of the last picture
  int64_t picture_us = 0;                    // one picture's length; 0 when it could not be told
  std::vector<std::pair<int, int>> streams;  // each stream's PID and codec, in file order
};

StreamEnds ReadStreamEnds(const std::filesystem::path& file);

// Where a stretch cut out of a recording can start playing: the byte position of the first key
// picture whose packet starts in [from, to) of a transport stream; none when that stretch holds
// none or the file cannot be read.
std::optional<uintmax_t> FirstKeyPictureIn(const std::filesystem::path& file, uintmax_t from,
                                           uintmax_t to);
