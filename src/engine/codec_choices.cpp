/*
 * Maps a codec to its encoder: H.264, HEVC and AV1 go by name to libx264, libx265 and libsvtav1,
 * the three marked as doing their own rate control; any other codec gets libavcodec's default
 * encoder.
 */
#include "engine/codec_choices.h"

extern "C" {
#include <libavcodec/codec.h>
}

const AVCodec* FindEncoder(AVCodecID codec_id) {
  if (codec_id == AV_CODEC_ID_H264) return avcodec_find_encoder_by_name("libx264");
  if (codec_id == AV_CODEC_ID_HEVC) return avcodec_find_encoder_by_name("libx265");
  if (codec_id == AV_CODEC_ID_AV1) return avcodec_find_encoder_by_name("libsvtav1");
  return avcodec_find_encoder(codec_id);
}

bool HasOwnRateControl(AVCodecID codec_id) {
  return codec_id == AV_CODEC_ID_H264 || codec_id == AV_CODEC_ID_HEVC ||
         codec_id == AV_CODEC_ID_AV1;
}

bool NeedsAPictureBeforeClosing(AVCodecID codec_id) {
  return codec_id == AV_CODEC_ID_AV1;
}
