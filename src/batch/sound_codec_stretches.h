#pragma once

// Where a recording's sound changes its codec part way (a camera switching its sound mode, or
// recordings of different sound joined byte for byte): the transport stream's program tables
// then name another stream type for the same sound stream. The demuxer keeps the first type it
// read for the whole file, so the sound steps read each stretch as a file of its own.

#include <cstdint>
#include <filesystem>
#include <vector>

struct SoundStretch {
  int64_t offset = 0;  // bytes into the recording: the tables that name the stretch's codec
  int stream_type = 0;
};

// The stretches of the recording's first sound stream, one for each codec in turn; a single
// stretch when it keeps one codec throughout (or the recording could not be read).
std::vector<SoundStretch> SoundStretches(const std::filesystem::path& recording);

// Copies `count` bytes from `offset` on of `from` into a new file `to`. False when it could not.
bool CopyByteRange(const std::filesystem::path& from, int64_t offset, int64_t count,
                   const std::filesystem::path& to);
