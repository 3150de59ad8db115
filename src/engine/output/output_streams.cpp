#include "engine/output/output_streams.h"

#include <bit>
#include <string>

extern "C" {
#include <libavutil/opt.h>
}

#include "engine/job/codec_choices.h"
#include "engine/job/picture_geometry.h"

namespace {

bool WantsGlobalHeaders(const OutputFile& output) {
  return output.container->oformat->flags & AVFMT_GLOBALHEADER;
}

// Adds a stream to the container and records it with its codec context.
OutputStreamSetup* AddStream(OutputFile& output, const AVCodec* encoder, AVMediaType type) {
  CodecContextPtr codec(avcodec_alloc_context3(encoder));
  if (!codec) return nullptr;
  AVStream* stream = avformat_new_stream(output.container.get(), nullptr);
  if (!stream) return nullptr;
  codec->codec_type = type;
  if (WantsGlobalHeaders(output)) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  output.streams.push_back({stream, std::move(codec), false});
  return &output.streams.back();
}

template <typename Format, typename End>
bool Lists(const Format* formats, Format wanted, End end) {
  for (const Format* format = formats; *format != end; ++format) {
    if (*format == wanted) return true;
  }
  return false;
}

AVRational EncoderFrameRate(const JobSettings& settings, const AVCodec* encoder) {
  AVRational rate = settings.frame_rate.num ? settings.frame_rate : AVRational{25, 1};
  if (encoder && encoder->supported_framerates) {
    rate =
        encoder->supported_framerates[av_find_nearest_q_idx(rate, encoder->supported_framerates)];
  }
  return rate;
}

// x265's own choice of frame threads for a machine of `cores` (its encoder.cpp): on two cores,
// one frame at a time, its rows spread over the pool.
int X265FrameThreads(int cores) {
  return cores >= 16 ? 4 : cores >= 8 ? 3 : cores >= 4 ? 2 : 1;
}

// Each encoder gets what it would choose for itself on a machine of `threads` cores, spelt out,
// since left alone x265 and SVT-AV1 size their pools by this machine's cores: so `threads`
// alone decides the bytes. x264 keeps one frame more in flight than cores (its 3/2 rule), which
// keeps two cores busier than two frame threads did.
void SetEncoderThreads(EncoderThreads kind, int threads, AVCodecContext& codec) {
  codec.thread_count = threads;
  switch (kind) {
    case EncoderThreads::kOne:
      codec.thread_count = 1;
      break;
    case EncoderThreads::kX264:
      codec.thread_count = threads * 3 / 2;
      break;
    case EncoderThreads::kX265: {
      const std::string params = "log-level=error:pools=" + std::to_string(threads) +
                                 ":frame-threads=" + std::to_string(X265FrameThreads(threads));
      av_opt_set(codec.priv_data, "x265-params", params.c_str(), 0);
      break;
    }
    case EncoderThreads::kSvtAv1:
      av_opt_set(codec.priv_data, "svtav1-params", ("lp=" + std::to_string(threads)).c_str(), 0);
      break;
  }
}

// Each speed as the encoders' own presets name it. Balanced sets none, which keeps each
// encoder's default and the results of before: x264's and x265's "medium", SVT-AV1's 10
// (FFmpeg 5.1 with SVT-AV1 1.4 gives the same bytes with and without "-preset 10"). Fastest is
// x264's "ultrafast": on a 10 s 1080p clip "veryfast" took 0.42 of medium's CPU time and
// "superfast" 0.34, "ultrafast" 0.20. SVT-AV1's 13, 11 and 8 took 0.52, 0.68 and 1.7 of its
// default's time on the same clip.
struct SpeedPreset {
  EncoderSpeed speed;
  const char* x26x;  // x264 and x265
  int svt_av1;
};
constexpr SpeedPreset kSpeedPresets[] = {
    {EncoderSpeed::kFastest, "ultrafast", 13},
    {EncoderSpeed::kFast, "veryfast", 11},
    {EncoderSpeed::kSmallFile, "slow", 8},
};

void SetEncoderSpeed(EncoderSpeed speed, AVCodecContext& codec) {
  for (const SpeedPreset& preset : kSpeedPresets) {
    if (preset.speed != speed) continue;
    if (codec.codec_id == AV_CODEC_ID_AV1) {
      av_opt_set_int(codec.priv_data, "preset", preset.svt_av1, 0);
    } else {
      av_opt_set(codec.priv_data, "preset", preset.x26x, 0);
    }
  }
}

// x264, x265 and SVT-AV1 keep their own rate settings rather than the MPEG-era group of
// pictures and ceiling the target presets write: a key picture at least every 10 s (x264's
// own 250 pictures at 25 a second) unless the request asks for less, and no ceiling.
void SetOwnRateControl(const JobSettings& settings, AVCodecContext& codec) {
  const VideoRequest& video = settings.request.video;
  // They would keep a 4:2:2 or 10-bit source as it is, in a profile many players refuse.
  codec.pix_fmt = AV_PIX_FMT_YUV420P;
  const AVRational rate = codec.framerate.num > 0 ? codec.framerate : AVRational{25, 1};
  const int key_stretch =
      video.key_interval > 0 ? video.key_interval : VideoRequest::kUsualKeyInterval;
  codec.gop_size = static_cast<int>(av_q2d(rate) * key_stretch + 0.5);
  codec.rc_max_rate = 0;
  codec.rc_min_rate = 0;
  codec.rc_buffer_size = 0;
  codec.rc_initial_buffer_occupancy = 0;
  codec.bit_rate = 0;
  if (video.quality > 0) {
    av_opt_set(codec.priv_data, "crf", std::to_string(video.quality).c_str(), 0);
  } else {
    // An average without a ceiling: x264 on several threads fills a ceiling's buffer as its
    // threads happen to run, and the bytes would change from run to run.
    codec.bit_rate = video.bit_rate;
  }
  SetEncoderThreads(video.encoder.threads, settings.threads, codec);
  SetEncoderSpeed(video.speed, codec);
}

void SetVideoEncoding(const JobSettings& settings, const OptionStore& options,
                      const AVCodec* encoder, AVCodecContext& codec) {
  codec.codec_id = settings.video_codec_id;
  options.ApplyOptions(options.codec_defaults(AVMEDIA_TYPE_VIDEO), &codec,
                       kVideoParam | kEncodingParam);
  const AVRational rate = EncoderFrameRate(settings, encoder);
  codec.framerate = rate;
  codec.time_base = av_inv_q(rate);
  codec.width = settings.width;
  codec.height = settings.height;
  codec.pix_fmt = settings.pixel_format;
  if (encoder && encoder->pix_fmts &&
      !Lists(encoder->pix_fmts, settings.pixel_format, AV_PIX_FMT_NONE)) {
    codec.pix_fmt = encoder->pix_fmts[0];
  }
  // One thread: the same source gives the same bytes anywhere. Encoders with their own rate
  // settings take the job's threads below, and give the same bytes for the same count.
  codec.thread_count = 1;
  codec.rc_override_count = 0;
  codec.intra_dc_precision = 0;
  if (codec.rc_initial_buffer_occupancy == 0) {
    codec.rc_initial_buffer_occupancy = codec.rc_buffer_size * 3 / 4;
  }
  if (settings.request.video.encoder.own_rate_control && codec.priv_data) {
    SetOwnRateControl(settings, codec);
  }
}

void SetAudioEncoding(const JobSettings& settings, const OptionStore& options,
                      const AVCodec* encoder, AVCodecContext& codec) {
  options.ApplyOptions(options.codec_defaults(AVMEDIA_TYPE_AUDIO), &codec,
                       kAudioParam | kEncodingParam);
  // Today's libraries keep the count in the layout: the input's layout when it has the
  // requested number of channels, else the usual layout of that many.
  av_channel_layout_uninit(&codec.ch_layout);
  if (settings.channel_layout != 0 && std::popcount(settings.channel_layout) == settings.channels) {
    av_channel_layout_from_mask(&codec.ch_layout, settings.channel_layout);
  } else {
    av_channel_layout_default(&codec.ch_layout, settings.channels);
  }
  codec.codec_id = settings.audio_codec_id;
  codec.thread_count = 1;
  codec.sample_fmt = settings.sample_format;
  if (encoder && encoder->sample_fmts &&
      !Lists(encoder->sample_fmts, settings.sample_format, AV_SAMPLE_FMT_NONE)) {
    codec.sample_fmt = encoder->sample_fmts[0];
  }
}

}  // namespace

void AddVideoStream(const JobSettings& settings, OptionStore& options, OutputFile& output) {
  const AVCodec* encoder = nullptr;
  if (!settings.request.video.copy) {
    WriteRateLimits(settings.request.video.bit_rate, options);
    encoder = FindEncoder(settings.video_codec_id, settings.request.video.encoder.name);
  }
  OutputStreamSetup* added = AddStream(output, encoder, AVMEDIA_TYPE_VIDEO);
  if (!added) return;
  AVCodecContext& codec = *added->codec;
  if (settings.video_codec_tag != 0) codec.codec_tag = settings.video_codec_tag;
  added->copied = settings.request.video.copy;
  if (!settings.request.video.copy) SetVideoEncoding(settings, options, encoder, codec);
  codec.sample_aspect_ratio = SampleAspectRatio(settings);
  added->stream->sample_aspect_ratio = codec.sample_aspect_ratio;
  if (!settings.request.video.copy) added->stream->time_base = codec.time_base;
}

void AddAudioStream(const JobSettings& settings, const OptionStore& options, OutputFile& output) {
  const AVCodec* encoder = nullptr;
  if (!settings.request.audio.copy) encoder = FindEncoder(settings.audio_codec_id);
  OutputStreamSetup* added = AddStream(output, encoder, AVMEDIA_TYPE_AUDIO);
  if (!added) return;
  AVCodecContext& codec = *added->codec;
  added->copied = settings.request.audio.copy;
  if (settings.request.audio.copy) {
    av_channel_layout_uninit(&codec.ch_layout);
    av_channel_layout_default(&codec.ch_layout, settings.channels);
  } else {
    SetAudioEncoding(settings, options, encoder, codec);
  }
  // After the named options, so the request beats any option of the same meaning.
  codec.bit_rate = settings.audio_bit_rate;
  codec.sample_rate = settings.sample_rate;
  codec.time_base = {1, settings.sample_rate};
}

void AddSubtitleStream(const OptionStore& options, OutputFile& output) {
  // No subtitle codec is ever chosen, so no encoder could take the stream and the run could
  // not start: such a stream is left out, and the picture and sound are converted.
  const AVCodecID subtitle_codec = AV_CODEC_ID_NONE;
  const AVCodec* encoder = avcodec_find_encoder(subtitle_codec);
  if (!encoder) return;
  OutputStreamSetup* added = AddStream(output, encoder, AVMEDIA_TYPE_SUBTITLE);
  if (!added) return;
  options.ApplyOptions(options.codec_defaults(AVMEDIA_TYPE_SUBTITLE), added->codec.get(),
                       kSubtitleParam | kEncodingParam);
  added->codec->codec_id = subtitle_codec;
}

void AddCopiedSubtitleStream(OutputFile& output) {
  if (OutputStreamSetup* added = AddStream(output, nullptr, AVMEDIA_TYPE_SUBTITLE)) {
    added->copied = true;
  }
}
