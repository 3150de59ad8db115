#pragma once

// WAV files of 16-bit stereo sound at one rate, as the libraries write them, joined end to end
// into one, in the form the AC-3 to WAV step writes.

#include <filesystem>
#include <vector>

// False when a part is not such a file, or the result could not be written.
bool JoinWavFiles(const std::vector<std::filesystem::path>& parts,
                  const std::filesystem::path& joined);
