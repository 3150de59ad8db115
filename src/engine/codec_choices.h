#pragma once

// The encoder a job uses for a codec.

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVCodec;
// H.264 is always x264, H.265 x265 and AV1 SVT-AV1, never a hardware wrapper, whose output would
// differ from machine to machine; null when the libraries have none.
const AVCodec* FindEncoder(AVCodecID codec_id);

// x264, x265 and SVT-AV1: today's encoders, which keep their own rate settings and threads
// rather than the MPEG-era ones.
bool HasOwnRateControl(AVCodecID codec_id);
