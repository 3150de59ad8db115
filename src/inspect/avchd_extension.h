#pragma once

// The AVCHD extension data of a playlist: the entry of ID 0x1000 in the playlist's extension
// data holds a "PLEX" block, which gives the date and time the camera started each shot (one
// record per playlist mark) and the playlist's own date. Some cameras write a shot's date
// nowhere else.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "camera/camera_date.h"

struct PlaylistExtension {
  std::optional<ShotDate> playlist_date;
  std::vector<std::optional<ShotDate>> mark_dates;  // in the order of the playlist's marks
};

// Reads the extension data that starts at `start` in a playlist file. Nothing when it holds no
// readable PLEX block.
std::optional<PlaylistExtension> ReadPlaylistExtension(std::span<const uint8_t> file, size_t start);
