#pragma once

// Bare AC-3 streams for the AC-3 to WAV tests: made by FFmpeg's encoder, cut into frames and
// put back together with whatever damage a test needs.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline constexpr std::string_view kStereoTones =
    "aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):c=stereo";
inline constexpr std::string_view kSurroundTones =
    "aevalsrc=0.3*sin(2*PI*440*t)|0.3*sin(2*PI*550*t)|0.3*sin(2*PI*660*t)|0.1*sin(2*PI*60*t)|"
    "0.3*sin(2*PI*770*t)|0.3*sin(2*PI*880*t):c=5.1";
inline constexpr std::string_view kMonoTone = "aevalsrc=0.3*sin(2*PI*440*t):c=mono";

struct Ac3Encoding {
  std::string_view source;  // an aevalsrc filter without its sample rate
  int sample_rate = 48000;
  std::string_view bit_rate = "192k";
  double seconds = 0.2;
};

// Encodes the source into a bare AC-3 file at `path` with FFmpeg's own encoder.
void EncodeAc3(const std::filesystem::path& path, const Ac3Encoding& encoding);

Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);

// Cuts a bare AC-3 stream into frames by the lengths their headers give.
std::vector<Bytes> SplitFrames(const Bytes& stream);
Bytes Join(const std::vector<Bytes>& frames);
