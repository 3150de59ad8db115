#pragma once

// Where a camcorder recording was made, as a camera with a GPS receiver writes it into the
// MDPM block of its H.264 stream (see mdpm_block.h): entry 0xB1 says north or south, 0xB2 to
// 0xB4 hold the latitude's degrees, minutes and seconds, 0xB5 east or west, 0xB6 to 0xB8 the
// longitude, 0xB9 whether the altitude is below sea level and 0xBA the altitude in metres.
// Each number is a fraction of two big-endian 16-bit integers.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "inspect/mdpm_block.h"

struct RecordingPlace {
  double latitude = 0;             // degrees, north positive
  double longitude = 0;            // degrees, east positive
  std::optional<double> altitude;  // metres above sea level

  // "+27.5916+086.5640+8850.0/": ISO 6709, as an MP4 file's location takes it.
  std::string Iso6709() const;
  // "27.5916° N, 86.5640° E, 8850 m": for people.
  std::string Text() const;

  bool operator==(const RecordingPlace&) const = default;
};

// The place in one MDPM block; none when the block holds no whole latitude and longitude.
std::optional<RecordingPlace> PlaceInMdpm(const MdpmEntries& entries);

// The first place among the SEI NAL units of an Annex B access unit.
std::optional<RecordingPlace> FindPlaceInAccessUnit(std::span<const uint8_t> access_unit);

// Reads the first seconds of a recording's H.264 stream for the place; none for a recording
// without one or unreadable.
std::optional<RecordingPlace> ReadRecordingPlace(const std::filesystem::path& path);
