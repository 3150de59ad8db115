#pragma once

// The settings of the running job: its request, and the working values the engine derives from
// the request, the inputs and the presets.

#include <algorithm>
#include <cstdint>
#include <thread>

#include "engine/job_request.h"
#include "engine/picture_kind.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

struct JobSettings {
  // The running job's request, given whole to every job.
  JobRequest request;
  // How many cores a job may keep busy; 0: all of them. The output is the same whatever the
  // number. It lasts from job to job.
  int32_t thread_count = 0;

  // Working values, worked out from the request, the inputs and the presets. They carry over
  // from job to job until something sets them again.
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
  // Which field the first input's pictures were seen to show first.
  FirstField recording_first_field = FirstField::kAsFlagged;
};

// The number of threads a job works with: the request, or one per core.
inline int ThreadsToUse(const JobSettings& settings) {
  if (settings.thread_count > 0) return settings.thread_count;
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}
