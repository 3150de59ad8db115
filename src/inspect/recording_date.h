#pragma once

// The moment a camcorder recording was made, as the camera wrote it into the H.264 stream: an
// SEI message of unregistered user data carrying the AVCHD "MDPM" block, whose entries 0x18
// and 0x19 hold the local date and time in BCD with the clock's time zone.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

struct RecordingDate {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utc_offset_minutes = 0;  // east of UTC

  // "2021-01-17 17:33:17+05:30": the camera's clock and its offset from UTC.
  std::string Text() const;
  // "2021-01-17T17:33:17+05:30", the ISO 8601 form that container metadata takes.
  std::string IsoText() const;
  // The same moment on the system clock, for a file's modification time.
  std::chrono::system_clock::time_point Instant() const;

  bool operator==(const RecordingDate&) const = default;
};

// The date in the payload of one SEI NAL unit (the bytes after the NAL header, emulation
// prevention bytes still in). Nothing when it holds no valid camera date.
std::optional<RecordingDate> FindDateInSei(std::span<const uint8_t> sei_unit);

// The first camera date among the SEI NAL units of an Annex B access unit.
std::optional<RecordingDate> FindDateInAccessUnit(std::span<const uint8_t> access_unit);

// "2021-01-17T17:33:17+05:30", the form a card's playlist gives the shot's date in, or the same
// without the offset where the camera did not know its zone: the computer's zone is taken then.
// Nothing for any other text or an impossible date.
std::optional<RecordingDate> ParseIsoDate(const std::string& text);

// Reads the first seconds of a recording's H.264 stream for the camera date. Gives up after
// a few seconds of stream or a few megabytes; nothing for a file without one or unreadable.
std::optional<RecordingDate> ReadRecordingDate(const std::filesystem::path& path);
