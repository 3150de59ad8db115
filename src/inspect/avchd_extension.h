#pragma once

// The AVCHD extension data of a playlist: the entry of ID 0x1000 in the playlist's extension
// data holds a "PLEX" block, which gives the date and time the camera started each shot (one
// record per playlist mark) and the playlist's own date. Some cameras write a shot's date
// nowhere else.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct ShotDate {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::optional<int> utc_offset_minutes;  // east of UTC; none when the camera did not know it

  // "2021-01-17T17:33:17+05:30"; without the offset ("2021-01-17T17:33:17", local time) when
  // the camera did not know its time zone.
  std::string IsoText() const;
  bool operator==(const ShotDate&) const = default;
};

// A zone byte and the seven BCD bytes that follow it (century, year, month, day, hour, minute,
// second). Nothing when the date is not a real one (an unset clock writes zeros or 0xFF).
std::optional<ShotDate> DecodeShotDate(uint8_t zone, std::span<const uint8_t> bcd);

struct PlaylistExtension {
  std::optional<ShotDate> playlist_date;
  std::vector<std::optional<ShotDate>> mark_dates;  // in the order of the playlist's marks
};

// Reads the extension data that starts at `start` in a playlist file. Nothing when it holds no
// readable PLEX block.
std::optional<PlaylistExtension> ReadPlaylistExtension(std::span<const uint8_t> file, size_t start);
