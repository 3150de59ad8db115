#pragma once

// The settings of one job: its request, the threads it works with, and the working values the
// engine derives from the request, the inputs and the presets. Every job starts from a fresh
// record: nothing of an earlier job's carries over.

#include <cstdint>

#include "engine/job/job_request.h"
#include "engine/input/picture_kind.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

struct JobSettings {
  // The job's request, given whole to every job.
  JobRequest request;
  // The threads the job works with: ThreadsToUse of its engine's settings.
  int32_t threads = 1;

  // Working values, worked out from the request, the inputs and the presets.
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
  // kAsAsked gives for them ({0, 1}: none).
  PictureKind recording_kind = PictureKind::kNotLooked;
  AVRational recording_rate{0, 1};
  // Which field the first input's pictures were seen to show first.
  FirstField recording_first_field = FirstField::kAsFlagged;
};
