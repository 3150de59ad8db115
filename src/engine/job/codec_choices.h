#pragma once

// The encoder a job uses, and what its close asks.

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVCodec;
struct AVCodecContext;
// The encoder of that name (see VideoEncoder), or the libraries' own for the codec when none is
// named; null when the libraries have none.
const AVCodec* FindEncoder(AVCodecID codec_id, const char* name = nullptr);

// SVT-AV1 (1.4) waits forever, at the end of the stream and in its close, when it was never
// sent a picture: such an encoder is sent a blank one before it is closed.
bool NeedsAPictureBeforeClosing(const AVCodecContext& encoder);
