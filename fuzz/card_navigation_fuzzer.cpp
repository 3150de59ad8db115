// A card's navigation files as the card reader parses them: the bytes are read as a playlist
// (with its AVCHD extension data) and as a clip information file, its entry-point map and the
// times and streams it tells.

#include <cstddef>
#include <cstdint>
#include <span>

#include "inspect/bdmv_clip_info.h"
#include "inspect/bdmv_playlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  ParsePlaylist(file);
  ClipInfoHasEntryPoints(file);
  ReadClipFacts(file);
  return 0;
}
