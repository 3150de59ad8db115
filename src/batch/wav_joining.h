#pragma once

// WAV files of 16-bit stereo sound at one rate, as the libraries write them, joined end to end
// into one, in the form the AC-3 to WAV step writes.

#include <cstdint>
#include <filesystem>
#include <vector>

// False when a part is not such a file, or the result could not be written. `longest`, where
// given, holds for each part how much of it is taken at most, microseconds (0: all of it).
bool JoinWavFiles(const std::vector<std::filesystem::path>& parts,
                  const std::filesystem::path& joined, const std::vector<int64_t>& longest = {});

// The sound of one shot of several joined into one result, placed against its picture.
struct ShotSound {
  std::filesystem::path file;  // such a WAV file; empty: the shot has no sound
  // Where the sound starts after the shot's first picture, microseconds (negative: before it).
  int64_t start_after_picture = 0;
  int64_t picture_length = 0;  // microseconds
};

// The shots' sounds joined so that each lasts exactly as long as its picture: sound before its
// picture or past its end left out, a shortfall filled with silence, and silence for a shot
// without sound. Each shot's sound thus starts at its first picture, however long the shots
// before it were. All files at one rate; false otherwise, or when the result could not be
// written, or when no shot has sound.
bool JoinShotSounds(const std::vector<ShotSound>& shots, const std::filesystem::path& joined);
