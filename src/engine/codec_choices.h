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

// SVT-AV1 (1.4) waits forever, at the end of the stream and in its close, when it was never
// sent a picture: such an encoder is sent a blank one before it is closed.
bool NeedsAPictureBeforeClosing(AVCodecID codec_id);
