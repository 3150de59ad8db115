#pragma once

// What a recording's first pictures are flagged as, read cheaply from their H.264 headers
// without decoding them: progressive or interlaced. A stream flagged interlaced may hold whole
// pictures (25p in 50i) or 24p with a pulldown: only looking at the decoded pictures tells,
// which a conversion does and a look at a card is too quick for.

#include <filesystem>

enum class FlaggedPictures {
  kUnknown,  // not H.264, or no picture could be read
  kProgressive,
  kInterlaced,
};

FlaggedPictures ReadFlaggedPictures(const std::filesystem::path& path);

// "progressive", "interlaced (as flagged)"; "not read" for kUnknown.
const char* DescribeFlaggedPictures(FlaggedPictures flagged);
