#pragma once

// A clip information file (CLIPINF/*.clpi, or *.CPI on a card with 8.3 names): what a player
// needs to find its way in one stream file. A camera that stopped while writing leaves one
// without its entry-point map; such a card is read from its stream files instead.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// True when the bytes are a clip information file whose entry-point map (the table of key
// frames' times and places) has at least one entry for a stream, inside the file.
bool ClipInfoHasEntryPoints(std::span<const uint8_t> file);

struct ClipStream {
  int pid = 0;
  int coding_type = 0;  // the transport stream's stream type: 0x1B H.264, 0x81 AC-3, ...
};

// What a clip information file says of its stream file, beside the entry-point map: when its
// pictures are presented, on the file's own clock, and which streams it holds.
struct ClipFacts {
  // 45 kHz: the start of the first system-time sequence, the end of the last; none when the
  // file tells none.
  std::optional<uint32_t> presentation_start;
  std::optional<uint32_t> presentation_end;
  std::vector<ClipStream> streams;  // empty: none listed
};

// Whatever of the facts can be read; none where the file is damaged there.
ClipFacts ReadClipFacts(std::span<const uint8_t> file);
