#pragma once

// The option record of a job: what the caller asks for, and the working values the engine
// derives from the request, the inputs and the presets. Values carry over from job to job
// until something sets them again.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "engine/picture_kind.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

enum class DeinterlaceMode {
  kAutomatic,       // each recording treated as its pictures are: see picture_filter.h
  kAlways,          // every picture of an interlaced stream deinterlaced, as the flags say
  kKeepInterlaced,  // fields woven as they come; H.264 and a DVD encode them interlaced
};

enum class RateChoice {
  kAsAsked,          // req_fps
  kSameAsRecording,  // the recording's own picture rate, 23.976 after pulldown is removed
  kOnePerField,      // an interlaced recording's field rate; else as the recording
};

struct JobSettings {
  // Request fields.
  int32_t req_width = 0;
  int32_t req_height = 0;
  float req_fps = 0.0f;
  int32_t req_video_bit_rate = 0;  // bit/s
  int32_t req_audio_bit_rate = 0;  // bit/s
  int32_t req_sample_rate = 0;
  int32_t req_channels = 0;
  bool video_copy = false;
  bool audio_copy = false;
  bool drop_video = false;
  bool drop_audio = false;
  int32_t video_codec_choice = 0;  // 1 to 15
  int32_t audio_codec_choice = 0;  // 1 to 8
  int32_t target_choice = 0;       // 0, 7 or 8
  int32_t aspect_choice = 0;       // 1 to 7
  DeinterlaceMode deinterlace = DeinterlaceMode::kAutomatic;
  RateChoice rate_choice = RateChoice::kAsAsked;
  // Where the second input's start lies on the first input's clock, microseconds: the sound
  // of a final pass placed against its picture. Every job starts with 0.
  int64_t second_input_start = 0;
  // Where the first input's start lies on the job's clock, microseconds: a sound file placed
  // against a picture that starts at 0. Every job starts with 0.
  int64_t first_input_start = 0;
  // The sound is made for a picture in another file, with which it will be joined in a
  // container of this name (such as "mp4"): it is lined up as beside that picture, whose start
  // is 0 on the job's clock. Empty: the sound is for the job's own output. Every job starts
  // with it empty.
  std::string sound_joins_container;
  // Set when the second input's sound was lined up against the picture as it was encoded: all
  // of it is copied, from where `second_input_start` puts its first packet to this end,
  // microseconds on the job's clock. (The file between keeps no packet's length, and the last
  // one ends short.) Every job starts without it.
  std::optional<int64_t> placed_sound_end;
  // The first input is a camcorder's recording: it is opened as a transport stream and as
  // nothing else. Every job starts with false.
  bool first_input_is_recording = false;
  // The recording date for the output's metadata, ISO 8601 with its UTC offset; empty for none.
  std::string creation_time;
  // An MP4 output is written with its index before its media, so that a player can start
  // before the whole file has arrived. Every job starts with false.
  bool fast_start = false;
  // How many cores a job may keep busy; 0: all of them. The output is the same whatever the
  // number.
  int32_t thread_count = 0;

  // Working fields.
  int32_t width = 0;
  int32_t height = 0;
  AVRational frame_rate{0, 0};
  float aspect_ratio = 0.0f;  // shown width / shown height of the whole picture
  AVPixelFormat pixel_format = AV_PIX_FMT_NONE;
  int32_t sample_rate = 44100;
  int32_t channels = 1;
  int32_t audio_bit_rate = 128000;
  AVSampleFormat sample_format = AV_SAMPLE_FMT_NONE;
  uint64_t channel_layout = 0;  // channel mask; 0 = unspecified
  AVCodecID video_codec_id = AV_CODEC_ID_NONE;
  uint32_t video_codec_tag = 0;  // four characters, first in the lowest byte; 0 = container's
  AVCodecID audio_codec_id = AV_CODEC_ID_NONE;
  // What the first input's pictures turned out to be, and the rate a rate choice other than
  // kAsAsked gives for them ({0, 1}: none). Every job sets them again.
  PictureKind recording_kind = PictureKind::kNotLooked;
  AVRational recording_rate{0, 1};
};

// The number of threads a job works with: the request, or one per core.
inline int ThreadsToUse(const JobSettings& settings) {
  if (settings.thread_count > 0) return settings.thread_count;
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}
