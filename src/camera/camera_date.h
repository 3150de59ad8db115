#pragma once

// The date and time an AVCHD camera writes, both into its H.264 stream (the MDPM block) and
// into a card's playlists (the PLEX block): a zone byte and seven BCD bytes, read here for
// both so that a recording's date does not depend on where it was found.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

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

// The seven BCD bytes after the zone byte: century, year, month, day, hour, minute, second.
inline constexpr size_t kShotDateBytes = 7;

// A zone byte and the seven BCD bytes that follow it. Nothing when the date is not a real one
// (an unset clock writes zeros or 0xFF).
std::optional<ShotDate> DecodeShotDate(uint8_t zone, std::span<const uint8_t> bcd);
