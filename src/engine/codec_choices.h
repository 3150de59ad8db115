#pragma once

// The codec choices of a job. The choice tables name codecs by the ids of the older library
// generation the design was made on; today's ids are found from the codec's name.

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct VideoCodecChoice {
  AVCodecID codec_id;
  uint32_t tag;  // four-character code, or 0 to leave it to the container
};

VideoCodecChoice VideoCodecForChoice(int32_t video_codec_choice);
AVCodecID AudioCodecForChoice(int32_t audio_codec_choice);

struct AVCodec;
// The encoder a job uses for a codec: H.264 is always x264, never a hardware wrapper, whose
// output would differ from machine to machine; null when the libraries have none.
const AVCodec* FindEncoder(AVCodecID codec_id);

inline constexpr int32_t kAudioChoicePcm = 9;  // 16-bit PCM, for the WAV between the passes
inline constexpr int32_t kAudioChoiceAc3 = 6;

// Today's id of a codec id of libavcodec 52; AV_CODEC_ID_NONE for ids not in the table.
AVCodecID CodecIdFromLegacy(int32_t legacy_id);
