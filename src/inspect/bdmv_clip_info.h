#pragma once

// A clip information file (CLIPINF/*.clpi, or *.CPI on a card with 8.3 names): what a player
// needs to find its way in one stream file. A camera that stopped while writing leaves one
// without its entry-point map; such a card is read from its stream files instead.

#include <cstdint>
#include <span>

// True when the bytes are a clip information file whose entry-point map (the table of key
// frames' times and places) has at least one entry for a stream, inside the file.
bool ClipInfoHasEntryPoints(std::span<const uint8_t> file);
