#pragma once

// Where a recording's sound changes its codec part way (a camera switching its sound mode, or
// recordings of different sound joined byte for byte): the transport stream's program tables
// then name another stream type for the same sound stream. The demuxer keeps the first type it
// read for the whole file, so the sound steps read each stretch as a file of its own.

#include <cstdint>
#include <filesystem>
#include <vector>

// Sound this much shorter than its picture (microseconds) is looked at for a change of codec:
// reading the recording's tables again costs a reading of the whole file.
inline constexpr int64_t kCodecChangeShortfall = 1000000;

struct SoundStretch {
  int64_t offset = 0;  // bytes into the recording: the tables that name the stretch's codec
  int stream_type = 0;
  int64_t first_pts = -1;  // 90 kHz: of the stretch's first sound; -1 when none was read
};

// The stretches of the recording's first sound stream, one for each codec in turn; a single
// stretch when it keeps one codec throughout (or the recording could not be read).
std::vector<SoundStretch> SoundStretches(const std::filesystem::path& recording);

// One stretch of sound in one file: a recording the camera split may change its codec within a
// file or from one file to the next.
struct FileStretch {
  std::filesystem::path file;
  int64_t from = 0;  // bytes
  int64_t to = 0;
  int stream_type = 0;
  int64_t first_pts = -1;  // 90 kHz: of the stretch's first sound; -1 when none was read
};

// How long the stretch plays, microseconds, until the next one starts by their clock; 0 when
// that is not known (the last stretch, or one whose clock broke).
int64_t PlayingLength(const FileStretch& stretch, const FileStretch& next);

// The stretches of every file in playing order; empty when a file could not be read.
std::vector<FileStretch> StretchesOfFiles(const std::vector<std::filesystem::path>& files);

// Whether the sound changes its codec anywhere in `stretches`.
bool ChangesCodec(const std::vector<FileStretch>& stretches);

// Copies `count` bytes from `offset` on of `from` into a new file `to`. False when it could not.
bool CopyByteRange(const std::filesystem::path& from, int64_t offset, int64_t count,
                   const std::filesystem::path& to);
