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
