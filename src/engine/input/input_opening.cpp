#include "engine/input/input_opening.h"

#include "engine/input/local_file_url.h"
#include "engine/input/recording_check.h"

namespace {

// A recording is opened with the demuxer its bytes call for; anything else handed in as one is
// read as a transport stream, as it always was.
const AVInputFormat* RecordingDemuxer(const std::filesystem::path& path,
                                      const RecordingSource* source) {
  if (source) return source->format();
  const AVInputFormat* format = RecordingFormat(path);
  return format ? format : av_find_input_format("mpegts");
}

InputContainerPtr OpenContainer(const OptionStore& options, const std::filesystem::path& path,
                                const AVInputFormat* forced_format, const RecordingSource* source) {
  AVFormatContext* context = avformat_alloc_context();
  if (!context) return nullptr;
  options.ApplyContainerOptions(context, kDecodingParam);
  context->video_codec_id = AV_CODEC_ID_NONE;
  context->audio_codec_id = AV_CODEC_ID_NONE;
  context->subtitle_codec_id = AV_CODEC_ID_NONE;
  context->flags |= AVFMT_FLAG_NONBLOCK;
  context->pb = source ? source->io() : nullptr;  // null: the library opens the file itself

  // Nothing of a size or rate is handed to the demuxer: every input the engine reads says its
  // own. A recording may name no other file: only the file protocol is let in.
  AVDictionary* parameters = nullptr;
  if (source) {
    AVDictionary* source_options = source->OpenOptions();
    av_dict_copy(&parameters, source_options, 0);
    av_dict_free(&source_options);
  }
  if (forced_format) av_dict_set(&parameters, "protocol_whitelist", "file", 0);
  // On failure the library frees the context itself.
  const int opened =
      avformat_open_input(&context, LocalFileUrl(path).c_str(), forced_format, &parameters);
  av_dict_free(&parameters);
  if (opened < 0) return nullptr;
  InputContainerPtr container(context);
  if (avformat_find_stream_info(context, nullptr) < 0) return nullptr;
  return container;
}

// Pictures are decoded on several threads, each working on a picture of its own: they come
// out the same as from one thread, a few pictures later. A thread often waits for the picture
// it refers to, so one picture more in flight than cores keeps the cores busy (3 % faster on
// two), as the library's own choice does.
int PictureDecoderThreads(const JobSettings& settings) {
  const int threads = settings.threads;
  if (threads < 2) return threads;
  return threads + 1;
}

CodecContextPtr MakeDecoderContext(const AVStream& stream, int picture_threads) {
  CodecContextPtr decoder(avcodec_alloc_context3(avcodec_find_decoder(stream.codecpar->codec_id)));
  if (!decoder) return nullptr;
  if (avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0) return nullptr;
  decoder->pkt_timebase = stream.time_base;
  decoder->thread_count = 1;
  if (decoder->codec_type == AVMEDIA_TYPE_VIDEO && picture_threads > 1) {
    decoder->thread_count = picture_threads;
    decoder->thread_type = FF_THREAD_FRAME;
  }
  return decoder;
}

void TakeVideoParameters(const OptionStore& options, JobSettings& settings, AVStream& stream,
                         AVCodecContext& decoder) {
  options.ApplyOptions(options.codec_defaults(AVMEDIA_TYPE_VIDEO), &decoder,
                       kVideoParam | kDecodingParam);
  settings.height = decoder.height;
  settings.width = decoder.width;
  const AVRational sample_aspect =
      stream.sample_aspect_ratio.num ? stream.sample_aspect_ratio : decoder.sample_aspect_ratio;
  const float pixel_aspect = sample_aspect.den ? static_cast<float>(av_q2d(sample_aspect)) : 0.0f;
  settings.aspect_ratio = decoder.height > 0
                              ? pixel_aspect * (static_cast<float>(decoder.width) / decoder.height)
                              : 0.0f;
  settings.pixel_format = decoder.pix_fmt;
  settings.frame_rate = stream.r_frame_rate;
  if (settings.request.video.drop) stream.discard = AVDISCARD_ALL;
}

void TakeAudioParameters(const OptionStore& options, JobSettings& settings, AVStream& stream,
                         AVCodecContext& decoder) {
  options.ApplyOptions(options.codec_defaults(AVMEDIA_TYPE_AUDIO), &decoder,
                       kAudioParam | kDecodingParam);
  const AVChannelLayout& layout = decoder.ch_layout;
  settings.channel_layout = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
  settings.channels = layout.nb_channels;
  settings.sample_rate = decoder.sample_rate;
  settings.sample_format = decoder.sample_fmt;
  if (settings.request.audio.drop) stream.discard = AVDISCARD_ALL;
}

}  // namespace

void OpenInput(const OptionStore& options, JobSettings& settings, std::vector<InputFile>& inputs,
               const std::filesystem::path& path) {
  const bool recording = settings.request.first_input_is_recording && inputs.empty();
  const std::vector<SourcePart>& parts = settings.request.first_input_parts;
  InputFile input;
  const std::vector<ShotPicture>& shots = settings.request.first_input_shots;
  if (recording && !shots.empty()) {
    input.source = RecordingSource::OpenShots(shots);
    if (!input.source) return;
  } else if (recording && !parts.empty()) {
    input.source = RecordingSource::Open(parts);
    if (!input.source) return;
  } else {
    input.file = path;
    input.opened = FactsOfPath(path);
  }
  input.container =
      OpenContainer(options, path, recording ? RecordingDemuxer(path, input.source.get()) : nullptr,
                    input.source.get());
  if (!input.container) return;

  AVFormatContext& container = *input.container;
  const int64_t start_time = container.start_time != AV_NOPTS_VALUE ? container.start_time : 0;
  for (unsigned index = 0; index < container.nb_streams; ++index) {
    AVStream& stream = *container.streams[index];
    CodecContextPtr decoder = MakeDecoderContext(stream, PictureDecoderThreads(settings));
    if (!decoder) return;
    if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) {
      TakeVideoParameters(options, settings, stream, *decoder);
    }
    if (decoder->codec_type == AVMEDIA_TYPE_AUDIO) {
      TakeAudioParameters(options, settings, stream, *decoder);
    }
    input.decoders.push_back(std::move(decoder));
  }
  input.ts_offset = -start_time;
  inputs.push_back(std::move(input));
}
