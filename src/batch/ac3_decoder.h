#pragma once

// The AC-3 (ATSC A/52) decoding the AC-3 to WAV step relies on, done by liba52: what a frame
// header says, and one whole frame turned into 16-bit stereo PCM.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

inline constexpr size_t kAc3HeaderBytes = 5;
// 640 kbit/s at 32 kHz; nothing in A/52 is longer.
inline constexpr size_t kAc3MaxFrameBytes = 3840;
// Six blocks of 256 samples, two channels of 16 bits each.
inline constexpr size_t kAc3FramePcmBytes = 6 * 256 * 2 * 2;

struct Ac3FrameInfo {
  bool valid = false;
  int sample_rate = 0;   // 48000, 44100 or 32000; 0 when not valid
  int frame_length = 0;  // bytes from the sync word on
};

// Reads a frame header from its first five bytes: sync word, CRC, sample rate and frame size.
Ac3FrameInfo Ac3SyncInfo(std::span<const uint8_t, kAc3HeaderBytes> header);

// liba52's decoding state together with the copy of the frame it decodes from.
struct Ac3DecoderState;
struct Ac3DecoderFree {
  void operator()(Ac3DecoderState* decoder) const;
};
using Ac3Decoder = std::unique_ptr<Ac3DecoderState, Ac3DecoderFree>;

// Null when liba52 could not set itself up (out of memory).
Ac3Decoder OpenAc3Decoder();

// Decodes one whole frame, sync word first, into interleaved little-endian 16-bit left/right
// samples, other channel layouts mixed down to stereo. Gives kAc3FramePcmBytes, or 0 when the
// frame could not be decoded; `pcm` then holds nothing of use.
int Ac3DecodeFrame(Ac3DecoderState& decoder, std::span<const uint8_t> frame,
                   std::span<uint8_t, kAc3FramePcmBytes> pcm);
