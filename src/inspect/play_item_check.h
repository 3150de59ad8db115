#pragma once

// Whether a shot's play items can be believed: a playlist is a few bytes beside gigabytes of
// stream files, and a damaged or hand-edited one (names swapped, a bit flipped, times zeroed,
// items reordered, a file replaced while copying a card) would otherwise lose or repeat pictures
// with no sign. Each play item's stretch must lie within the pictures of the file it names, and
// each file that continues a shot must run on from the one before: its own times following,
// the same streams.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct NamedStretch {
  unsigned play_item = 0;  // its index in the playlist
  std::string clip_name;   // as the playlist names it, "00001"
  std::filesystem::path file;
  int64_t in_us = 0;  // on the file's own clock
  int64_t out_us = 0;
  // The file continues the previous play item's recording on the same clock (a camera's split
  // of a long shot), rather than after a break in the clock.
  bool continues_clock = false;
};

// Empty when the play items agree with their files; else what first disagrees ("play item 2
// ..."), naming files by their path inside `folder`.
std::string ShotDisagreement(const std::vector<NamedStretch>& items,
                             const std::filesystem::path& folder);
