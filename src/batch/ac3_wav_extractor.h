#pragma once

// The AC-3 to WAV step between the audio pass and the mux pass: the camcorder's AC-3 track,
// copied out of the source as a bare elementary stream, becomes a 16-bit stereo PCM WAV file
// that the mux pass can encode into any format. It prints nothing: standard output belongs to
// the program's results, and what went wrong is told by what it returns.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>

// The 44-byte header of a PCM WAV file with two 16-bit channels. One record serves every
// extraction of a run: all zero before the first, afterwards the header last built.
struct WavHeader {
  std::array<uint8_t, 44> bytes{};
};

// Fills all 44 bytes for `data_size` bytes of PCM at `sample_rate`. A data size of 0 leaves
// both size fields 0.
void BuildWavHeader(WavHeader& header, uint32_t sample_rate, uint32_t data_size);

// Reads on until it has just consumed the AC-3 sync word 0x0B 0x77; false when the file
// ended first.
bool FindAc3Sync(std::FILE* ac3_file);

// The most PCM a WAV header's 32-bit size fields can describe (the RIFF size counts 36 more
// bytes), in whole left/right sample pairs.
inline constexpr uint32_t kWavDataLimit = (UINT32_MAX - 36) / 4 * 4;

// Decodes the AC-3 file at `ac3_path` into a WAV file at `wav_path`, created or truncated.
// True when the WAV file is usable: its header complete and describing the sound it holds,
// and that sound not empty. Sound past `data_limit` bytes is left out; the limit is a parameter
// only so that the cut can be tried without writing 4 GiB. Frames lost to damage become silence of
// the same length. Stops early once `cancel` is set. When `write_error` is given it receives the
// errno value of a failed write, or 0.
bool Ac3WavExtractor(WavHeader& header, const std::filesystem::path& wav_path,
                     const std::filesystem::path& ac3_path, uint32_t data_limit = kWavDataLimit,
                     const std::atomic<bool>* cancel = nullptr, int* write_error = nullptr);
