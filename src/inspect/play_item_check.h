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

#include "inspect/bdmv_clip_info.h"

struct NamedStretch {
  unsigned play_item = 0;  // its index in the playlist
  std::string clip_name;   // as the playlist names it, "00001"
  std::filesystem::path file;
  int64_t in_us = 0;  // on the file's own clock
  int64_t out_us = 0;
  // The file continues the previous play item's recording on the same clock (a camera's split
  // of a long shot), rather than after a break in the clock.
  bool continues_clock = false;
  ClipFacts clip;  // what the clip's information file says of the file
  std::filesystem::path clip_info;
};

struct ShotVerdict {
  // Empty when the play items agree with their files; else what first disagrees ("play item 2
  // ...").
  std::string disagreement;
  // Where a clip's information file disagrees with its play item or its file, each once: a
  // player that follows the file would go wrong, but the files themselves, which the shot is
  // read from, agree.
  std::vector<std::string> clip_info_doubts;
};

// Files are named by their path inside `folder`.
ShotVerdict CheckShot(const std::vector<NamedStretch>& items, const std::filesystem::path& folder);
