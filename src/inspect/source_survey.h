#pragma once

// What a recording holds, asked before it is converted: whether it opens at all, whether it
// has a picture and sound, and in which codec the sound is.

#include <cstdint>
#include <filesystem>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct SourceSurvey {
  bool opened = false;
  bool has_picture = false;  // a picture the libraries know how to decode
  bool has_sound = false;    // likewise sound
  bool names_sound = false;  // a sound stream is listed, whether it can be decoded or not
  AVCodecID picture_codec = AV_CODEC_ID_NONE;  // of the first picture stream
  int32_t picture_width = 0;                   // of the first picture stream
  int32_t picture_height = 0;
  AVCodecID sound_codec = AV_CODEC_ID_NONE;  // of the first sound stream
  int32_t sound_channels = 0;
  int32_t sound_bits = 0;  // bits of each sample as recorded (LPCM's 16 or 24); 0: not told
  // How long the picture lasts, as the container estimates it, microseconds; 0 when unknown.
  int64_t picture_length = 0;
};

SourceSurvey SurveySource(const std::filesystem::path& path);
