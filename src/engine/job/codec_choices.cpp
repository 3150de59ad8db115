/*
 * Picks a picture encoder by name when one is given, else by codec, and tells whether an encoder
 * needs a picture before it closes.
 */
#include "engine/job/codec_choices.h"

#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
}

const AVCodec* FindEncoder(AVCodecID codec_id, const char* name) {
  if (name) return avcodec_find_encoder_by_name(name);
  return avcodec_find_encoder(codec_id);
}

bool NeedsAPictureBeforeClosing(const AVCodecContext& encoder) {
  return encoder.codec && std::string_view(encoder.codec->name) == "libsvtav1";
}
