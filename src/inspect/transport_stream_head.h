#pragma once

// Whether a file's first bytes are a transport stream's packets, by the one rule a loose file
// and a card's stream file are both judged by: 188-byte packets, or the 192-byte packets of
// .m2ts/.mts files, lined up from any sync byte near the start. Junk before the first packet
// (a copy that started late, a tool's header) is passed over as the demuxer passes it when it
// resynchronises.

#include <cstddef>
#include <cstdint>
#include <filesystem>

// Within the stretch FFmpeg's demuxer searches when it resynchronises (MAX_RESYNC_SIZE).
inline constexpr size_t kResyncBytes = 65536;
// Enough packets that text or another container does not line up by chance, few enough that
// a recording of a second or two has them.
inline constexpr size_t kPacketsChecked = 16;
// The most a reader needs of a file's start to tell.
inline constexpr size_t kTransportStreamHeadBytes = kResyncBytes + kPacketsChecked * 192;

bool LooksLikeTransportStream(const uint8_t* bytes, size_t length);

// The same, read from the file's start; false when it cannot be read. An undamaged file is
// told from its first few kilobytes.
bool FileLooksLikeTransportStream(const std::filesystem::path& file);
