#pragma once

// What the MediaInfo library tells of a listed file: the picture size and bit rate of its first
// video stream, as the texts the library answers, and the "Settings" column made of them.

#include <cstdint>
#include <filesystem>
#include <string>

struct MediaFacts {
  std::string width;     // "Width" of video stream 0, e.g. "1920"; empty when unknown
  std::string height;    // "Height"
  std::string bit_rate;  // "BitRate" in bit/s, e.g. "24000000"
};

// Opens the file, asks the three answers and closes it again. A file the library cannot open
// gives empty answers. File names reach the library as wide strings, which it turns back into
// bytes through the C library's character set: see UseUtf8FileNames.
MediaFacts AskMediaInfo(const std::filesystem::path& path);

// Width "x" height " (" whole Mbit/s " Mbit/s)", e.g. "1920x1080 (24 Mbit/s)". The bit rate is the
// leading number of its answer (0 without one), cut to whole kbit/s and then to whole Mbit/s.
std::string SettingsText(const MediaFacts& facts);

// Whole minutes and the seconds left over, each at least two digits: 3725 seconds read 62:05.
std::string DurationText(int32_t seconds);

// The C library's character set is what MediaInfo turns wide file names back into bytes with.
// Linux file names are UTF-8 bytes, so under the "C" locale any name beyond ASCII could not be
// opened: this switches the character set (only that part of the locale) to UTF-8 when it is
// anything else. Call once at start, before any other thread runs.
void UseUtf8FileNames();
