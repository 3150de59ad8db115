#include "batch/ac3_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>  // a52.h uses the fixed-width integer types without including their header
#include <cstring>

extern "C" {
#include <a52dec/a52.h>
}

namespace {

struct A52Free {
  void operator()(a52_state_t* state) const { a52_free(state); }
};

// a52_frame and a52_block are never told how long the frame is: they read as far as the
// frame's own fields lead them. A damaged frame whose fields ask for the most (in all six
// blocks, five full-band channels of 16-bit mantissas plus the largest skip field) leads them
// about 25 KB past its sync word, so the working copy leaves room for that and more.
constexpr size_t kWorkingBytes = 64 * 1024;

// liba52 hands out floats around ±1.0; FFmpeg and most players map 1.0 to 2^15 and round, so
// the same mapping here keeps our sound level with theirs.
void PutSample(sample_t sample, uint8_t* out) {
  float scaled = static_cast<float>(sample) * 32768.0f;
  if (std::isnan(scaled)) scaled = 0.0f;
  const auto value = static_cast<int16_t>(std::lrint(std::clamp(scaled, -32768.0f, 32767.0f)));
  const auto bits = static_cast<uint16_t>(value);
  out[0] = static_cast<uint8_t>(bits & 0xFF);
  out[1] = static_cast<uint8_t>(bits >> 8);
}

}  // namespace

struct Ac3DecoderState {
  std::unique_ptr<a52_state_t, A52Free> liba52;
  // liba52 reads its bit stream a 32-bit word at a time from the word boundary below the
  // pointer it is given, so the copy starts on such a boundary.
  alignas(4) std::array<uint8_t, kWorkingBytes> input{};
};

void Ac3DecoderFree::operator()(Ac3DecoderState* decoder) const {
  delete decoder;
}

Ac3FrameInfo Ac3SyncInfo(std::span<const uint8_t, kAc3HeaderBytes> header) {
  // a52_syncinfo also looks at bytes 5 and 6 (bitstream id and channel mode), which the caller
  // has not read yet. Stand-ins for a plain A/52 stereo frame keep the answer to what the first
  // five bytes say; a frame whose real bitstream id liba52 cannot take fails in Ac3DecodeFrame.
  std::array<uint8_t, 7> bytes{};
  std::copy(header.begin(), header.end(), bytes.begin());
  bytes[5] = 8 << 3;  // bsid 8, bsmod 0
  bytes[6] = 2 << 5;  // acmod 2: left and right
  int flags = 0;
  int sample_rate = 0;
  int bit_rate = 0;
  const int frame_length = a52_syncinfo(bytes.data(), &flags, &sample_rate, &bit_rate);
  // The bound holds for every row of A/52's table; checking it keeps callers' buffers safe
  // whatever liba52 answers.
  if (frame_length <= 0 || frame_length > static_cast<int>(kAc3MaxFrameBytes)) return {};
  return {.valid = true, .sample_rate = sample_rate, .frame_length = frame_length};
}

Ac3Decoder OpenAc3Decoder() {
  Ac3Decoder decoder(new Ac3DecoderState);
  decoder->liba52.reset(a52_init(0));
  if (!decoder->liba52) return nullptr;
  return decoder;
}

int Ac3DecodeFrame(Ac3DecoderState& decoder, std::span<const uint8_t> frame,
                   std::span<uint8_t, kAc3FramePcmBytes> pcm) {
  if (frame.size() < 7 || frame.size() > kAc3MaxFrameBytes) return 0;
  uint8_t* input = decoder.input.data();
  std::memcpy(input, frame.data(), frame.size());

  // a52_frame trusts the header it is given: a bitstream id past A/52's (E-AC-3 and later)
  // indexes beyond one of liba52's tables. a52_syncinfo on the real bytes refuses those, and
  // a length that disagrees with the header means the frame is not the whole of one.
  int flags = 0;
  int sample_rate = 0;
  int bit_rate = 0;
  if (a52_syncinfo(input, &flags, &sample_rate, &bit_rate) != static_cast<int>(frame.size())) {
    return 0;
  }

  a52_state_t* state = decoder.liba52.get();
  // ADJUST_LEVEL scales the A/52 downmix so that full-scale channels cannot clip when summed,
  // which is also how FFmpeg's decoder mixes down.
  flags = A52_STEREO | A52_ADJUST_LEVEL;
  sample_t level = 1;
  if (a52_frame(state, input, &flags, &level, 0) != 0) return 0;
  // Asked for stereo, liba52 gives two channels for every A/52 channel mode (a mono source as
  // two equal ones); should it ever give one, both sides carry it.
  const int output_channels = (flags & A52_CHANNEL_MASK) == A52_MONO ? 1 : 2;

  constexpr size_t kBlockSamples = 256;
  uint8_t* out = pcm.data();
  for (int block = 0; block < 6; ++block) {
    if (a52_block(state) != 0) return 0;
    const sample_t* left = a52_samples(state);
    const sample_t* right = output_channels == 2 ? left + kBlockSamples : left;
    for (size_t i = 0; i < kBlockSamples; ++i) {
      PutSample(left[i], out);
      PutSample(right[i], out + 2);
      out += 4;
    }
  }
  return static_cast<int>(kAc3FramePcmBytes);
}
