#pragma once

// A BD or AVCHD playlist file (PLAYLIST/*.mpls, or *.MPL on a card with 8.3 names): the play
// items, each a stretch of one stream file; the marks that start the shots; and the shots'
// dates from the AVCHD extension data.
//
// Read here rather than through libbluray: its public title information tells neither a play
// item's connection condition, which says whether the next file continues the same recording,
// nor the AVCHD extension data with the dates.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "inspect/avchd_extension.h"

// Seamless continuation of the previous play item: the next file of one recording (6), or
// another stretch that plays on without a break (5). 1 is a cut.
constexpr int kSeamlessSplit = 6;
constexpr int kSeamless = 5;

struct PlayItem {
  std::string clip_name;  // five characters, e.g. "00001": STREAM/00001.MTS, CLIPINF/00001.CPI
  int connection_condition = 0;
  uint32_t in_time = 0;  // 45 kHz, on the clip's own clock (its PTS halved)
  uint32_t out_time = 0;
};

constexpr int kEntryMark = 1;

struct PlaylistMark {
  int type = 0;
  unsigned play_item = 0;
  uint32_t time = 0;  // 45 kHz, on that play item's clip's clock
};

struct Playlist {
  std::vector<PlayItem> play_items;
  std::vector<PlaylistMark> marks;  // only those that name an existing play item
  std::optional<PlaylistExtension> extension;
};

// Nothing when the bytes are not a whole playlist of transport-stream clips: a wrong header,
// an address or a count that runs past the end, a play item that ends before it starts.
std::optional<Playlist> ParsePlaylist(std::span<const uint8_t> file);
