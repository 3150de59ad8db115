#include "engine/run/run_setup.h"

#include <cstdio>
#include <variant>

extern "C" {
#include <libavutil/opt.h>
}

#include "engine/job/codec_choices.h"
#include "engine/picture/picture_filter_choice.h"
#include "engine/picture/picture_pipeline.h"
#include "engine/picture/video_output.h"
#include "engine/run/copied_clock.h"
#include "engine/run/ordinary_threads.h"
#include "engine/run/packet_decoding.h"

namespace {

void BuildInputTables(TranscodeSession& session) {
  for (size_t file = 0; file < session.input_files.size(); ++file) {
    const InputFile& input = session.input_files[file];
    const int stream_count = static_cast<int>(input.container->nb_streams);
    session.input_file_states.push_back(
        {false, static_cast<int>(session.input_streams.size()), stream_count});
    for (int index = 0; index < stream_count; ++index) {
      InputStream stream;
      stream.file_index = static_cast<int>(file);
      stream.stream_index = index;
      stream.stream = input.container->streams[index];
      stream.decoder = input.decoders[index].get();
      session.input_streams.push_back(stream);
    }
  }
}

bool BuildOutputTable(TranscodeSession& session) {
  for (size_t file = 0; file < session.output_files.size(); ++file) {
    OutputFile& output = session.output_files[file];
    if (output.streams.empty()) return false;
    for (size_t index = 0; index < output.streams.size(); ++index) {
      OutputStream stream;
      stream.file_index = static_cast<int>(file);
      stream.stream_index = static_cast<int>(index);
      stream.stream = output.streams[index].stream;
      stream.encoder = output.streams[index].codec.get();
      session.output_streams.push_back(std::move(stream));
    }
  }
  return true;
}

// The first input stream of the same kind that no output took yet, else the last of that
// kind, taken or not.
bool PairWithSource(TranscodeSession& session, OutputStream& output) {
  const AVMediaType type = output.encoder->codec_type;
  int chosen = -1;
  for (size_t index = 0; index < session.input_streams.size(); ++index) {
    const InputStream& input = session.input_streams[index];
    if (input.stream->codecpar->codec_type != type) continue;
    if (input.discard) {
      chosen = static_cast<int>(index);
      break;
    }
    chosen = static_cast<int>(index);
  }
  if (chosen < 0) {
    std::fprintf(stderr, "Could not find input stream matching output stream #%d.%d\n",
                 output.file_index, output.stream_index);
    return false;
  }
  output.source_index = chosen;
  output.sync_source = &session.input_streams[chosen];
  output.sync_source->discard = false;
  return true;
}

void CopyLanguageAndDisposition(const AVStream& source, AVStream& destination) {
  const AVDictionaryEntry* language = av_dict_get(source.metadata, "language", nullptr, 0);
  if (language && !av_dict_get(destination.metadata, "language", nullptr, 0)) {
    av_dict_set(&destination.metadata, "language", language->value, 0);
  }
  destination.disposition = source.disposition;
}

// A transport stream's tag (its stream type) can name another codec in the container's tables:
// AAC's 6 is A-law in Matroska's. Such a tag is left to the muxer.
uint32_t CopiedCodecTag(const AVOutputFormat& format, const AVCodecParameters& source) {
  if (!format.codec_tag || av_codec_get_id(format.codec_tag, source.codec_tag) == source.codec_id) {
    return source.codec_tag;
  }
  unsigned int tag = 0;
  return av_codec_get_tag2(format.codec_tag, source.codec_id, &tag) ? 0 : source.codec_tag;
}

// A copied stream takes the source's parameters; size, tag and pixel shape stay as set up.
bool SetUpStreamCopy(const AVFormatContext& container, OutputStream& output,
                     const InputStream& input) {
  const AVCodecParameters& source = *input.stream->codecpar;
  if (source.codec_type != AVMEDIA_TYPE_VIDEO && source.codec_type != AVMEDIA_TYPE_AUDIO &&
      source.codec_type != AVMEDIA_TYPE_SUBTITLE) {
    return false;
  }
  const uint32_t wanted_tag = output.encoder->codec_tag;
  const AVRational sample_aspect = output.stream->sample_aspect_ratio;
  AVCodecParameters& parameters = *output.stream->codecpar;
  if (avcodec_parameters_copy(&parameters, &source) < 0) return false;
  parameters.codec_tag = wanted_tag ? wanted_tag : CopiedCodecTag(*container.oformat, source);
  // A picture copied with no size asked (the camera's own) keeps its pixel shape.
  if (source.codec_type == AVMEDIA_TYPE_VIDEO && sample_aspect.num > 0) {
    parameters.sample_aspect_ratio = sample_aspect;
    output.stream->sample_aspect_ratio = sample_aspect;
  } else if (source.codec_type == AVMEDIA_TYPE_VIDEO) {
    output.stream->sample_aspect_ratio = source.sample_aspect_ratio;
  }
  if (source.codec_type == AVMEDIA_TYPE_AUDIO) {
    // A source that does not tell its rate (sound encoded ahead, between the passes) was
    // encoded at the rate asked for.
    if (parameters.bit_rate == 0) parameters.bit_rate = output.encoder->bit_rate;
    const bool mp3_single_byte = parameters.block_align == 1 && source.codec_id == AV_CODEC_ID_MP3;
    if (mp3_single_byte || source.codec_id == AV_CODEC_ID_AC3) parameters.block_align = 0;
  }
  // A copied picture's clock runs at its frame rate: one tick per picture. The stream keeps
  // the finer of the two time bases only where it is not needlessly fine.
  const AVRational frame_time = av_inv_q(PictureRate(input));
  const AVRational stream_time_base = input.stream->time_base;
  if (source.codec_type == AVMEDIA_TYPE_VIDEO && frame_time.num > 0 &&
      av_q2d(frame_time) > av_q2d(stream_time_base) && av_q2d(stream_time_base) < 1.0 / 1000) {
    output.encoder->time_base = frame_time;
  } else {
    output.encoder->time_base = stream_time_base;
  }
  output.stream->time_base = output.encoder->time_base;
  CopyState& copy = output.stage.emplace<CopyState>();
  if (source.codec_type == AVMEDIA_TYPE_VIDEO) copy.frame_time = frame_time;
  return true;
}

enum class SetupStep { kDone, kFailed, kScalerFailed, kUndecodable };

// The libraries assert, ending the program, when a scaler, resampler or encoder is built for
// a picture or sound they know nothing of: such a stream is refused before.
bool Decodable(const AVCodecContext& decoder) {
  if (decoder.codec_type == AVMEDIA_TYPE_VIDEO) {
    return decoder.width > 0 && decoder.height > 0 && decoder.pix_fmt != AV_PIX_FMT_NONE &&
           sws_isSupportedInput(decoder.pix_fmt);
  }
  return decoder.sample_rate > 0 && decoder.ch_layout.nb_channels > 0 &&
         decoder.sample_fmt != AV_SAMPLE_FMT_NONE;
}

SetupStep SetUpVideoScaling(PictureState& state, const AVCodecContext& encoder,
                            const AVCodecContext& decoder) {
  state.video_resample = encoder.width != decoder.width || encoder.height != decoder.height ||
                         encoder.pix_fmt != decoder.pix_fmt;
  if (!state.video_resample) return SetupStep::kDone;
  state.scaled_picture.reset(av_frame_alloc());
  if (!state.scaled_picture) return SetupStep::kFailed;
  state.scaled_picture->format = encoder.pix_fmt;
  state.scaled_picture->width = encoder.width;
  state.scaled_picture->height = encoder.height;
  if (av_frame_get_buffer(state.scaled_picture.get(), 0) < 0) return SetupStep::kFailed;
  state.scaler.reset(sws_getContext(decoder.width, decoder.height, decoder.pix_fmt, encoder.width,
                                    encoder.height, encoder.pix_fmt, SWS_BICUBIC, nullptr, nullptr,
                                    nullptr));
  state.scaler_source_height = decoder.height;
  return state.scaler ? SetupStep::kDone : SetupStep::kScalerFailed;
}

// Scaling and the filters leave the colours as they are (no matrix is converted), so the
// picture stays in the recording's colour space. Today's encoders say which, as the camera
// did; the older formats' bytes stay as they were.
void TagRecordingColours(const VideoEncoder& chosen, const AVCodecContext& decoder,
                         AVCodecContext& encoder) {
  if (!chosen.tags_colours) return;
  encoder.color_primaries = decoder.color_primaries;
  encoder.color_trc = decoder.color_trc;
  encoder.colorspace = decoder.colorspace;
  encoder.chroma_sample_location = decoder.chroma_sample_location;
}

SetupStep SetUpPictures(const JobSettings& settings, PictureState& state, const InputStream& input,
                        AVCodecContext& encoder) {
  const SetupStep scaling = SetUpVideoScaling(state, encoder, *input.decoder);
  if (scaling != SetupStep::kDone) return scaling;
  TagRecordingColours(settings.request.video.encoder, *input.decoder, encoder);
  state.picture_filter = MakePictureFilter(settings, *input.stream, encoder);
  return SetupStep::kDone;
}

SetupStep SetUpSound(SoundState& sound, const AVCodecContext& encoder, AVCodecContext& decoder) {
  sound.fifo.reset(av_audio_fifo_alloc(encoder.sample_fmt, encoder.ch_layout.nb_channels, 1024));
  if (!sound.fifo) return SetupStep::kFailed;
  sound.audio_resample = encoder.sample_rate != decoder.sample_rate;
  // Decoders that can mix down themselves (AC-3) are asked for the output's layout.
  av_opt_set_chlayout(&decoder, "downmix", &encoder.ch_layout, AV_OPT_SEARCH_CHILDREN);
  return SetupStep::kDone;
}

bool FieldOrderWanted(const OptionStore& options, const AVCodecContext& encoder) {
  const int flags = options.codec_defaults(AVMEDIA_TYPE_VIDEO)->flags | encoder.flags;
  return flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME);
}

SetupStep SetUpStream(Job& job, OutputStream& output) {
  TranscodeSession& session = job.session;
  InputStream& input = session.input_streams[output.source_index];
  CopyLanguageAndDisposition(*input.stream, *output.stream);
  const OutputFile& file = session.output_files[output.file_index];
  if (file.streams[output.stream_index].copied) {
    return SetUpStreamCopy(*file.container, output, input) ? SetupStep::kDone : SetupStep::kFailed;
  }
  if ((output.encoder->codec_type == AVMEDIA_TYPE_AUDIO ||
       output.encoder->codec_type == AVMEDIA_TYPE_VIDEO) &&
      !Decodable(*input.decoder)) {
    return SetupStep::kUndecodable;
  }
  SetupStep step = SetupStep::kDone;
  switch (output.encoder->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      step = SetUpSound(output.stage.emplace<SoundState>(), *output.encoder, *input.decoder);
      break;
    case AVMEDIA_TYPE_VIDEO:
      step =
          SetUpPictures(job.settings, output.stage.emplace<PictureState>(), input, *output.encoder);
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      break;
    default:
      return SetupStep::kFailed;
  }
  if (step != SetupStep::kDone) return step;
  output.encoding_needed = true;
  input.decoding_needed = true;
  return SetupStep::kDone;
}

enum class CodecOpening { kOpened, kMissing, kFailed };

// The context was made for the encoder the output's set-up chose; none when it found none.
CodecOpening OpenEncoder(OutputStream& output) {
  const AVCodec* encoder = output.encoder->codec;
  if (!encoder) return CodecOpening::kMissing;
  KeepThreadsStartedHereOrdinary();
  if (avcodec_open2(output.encoder, encoder, nullptr) < 0) return CodecOpening::kFailed;
  if (avcodec_parameters_from_context(output.stream->codecpar, output.encoder) < 0) {
    return CodecOpening::kFailed;
  }
  output.stream->time_base = output.encoder->time_base;
  if (SoundState* sound = std::get_if<SoundState>(&output.stage)) {
    sound->converted_audio.reset(av_frame_alloc());
    sound->encoder_frame.reset(av_frame_alloc());
    if (!sound->converted_audio || !sound->encoder_frame) return CodecOpening::kFailed;
  }
  return CodecOpening::kOpened;
}

bool OpenDecoder(InputStream& input) {
  const AVCodec* decoder = avcodec_find_decoder(input.stream->codecpar->codec_id);
  return decoder && avcodec_open2(input.decoder, decoder, nullptr) >= 0;
}

bool AllocateReusedBuffers(TranscodeSession& session) {
  session.read_packet.reset(av_packet_alloc());
  session.writer.packet.reset(av_packet_alloc());
  session.decoded_frame.reset(av_frame_alloc());
  return session.read_packet && session.writer.packet && session.decoded_frame;
}

JobFailure SetUpStreams(Job& job) {
  for (OutputStream& output : job.session.output_streams) {
    switch (SetUpStream(job, output)) {
      case SetupStep::kDone:
        break;
      case SetupStep::kScalerFailed:
        job.outcome.message = JobMessage::kScalerFailed;
        return JobFailure::kSetupFailed;
      case SetupStep::kUndecodable:
        return JobFailure::kUndecodable;
      case SetupStep::kFailed:
        return JobFailure::kSetupFailed;
    }
  }
  return JobFailure::kNone;
}

JobFailure OpenCodecs(TranscodeSession& session, JobOutcome& outcome) {
  for (OutputStream& output : session.output_streams) {
    if (!output.encoding_needed) continue;
    switch (OpenEncoder(output)) {
      case CodecOpening::kOpened:
        break;
      case CodecOpening::kFailed:
        outcome.message = JobMessage::kEncoderRefused;
        return JobFailure::kEncoderFailed;
      case CodecOpening::kMissing:
        return JobFailure::kEncoderFailed;
    }
  }
  for (InputStream& input : session.input_streams) {
    if (input.decoding_needed && !OpenDecoder(input)) return JobFailure::kUndecodable;
  }
  return JobFailure::kNone;
}

// Writes each output's header, then tells what the outputs hold.
JobFailure WriteHeaders(TranscodeSession& session, JobOutcome& outcome) {
  for (OutputFile& output : session.output_files) {
    if (avformat_write_header(output.container.get(), nullptr) < 0) {
      const int error = output.sink ? output.sink->error() : 0;
      outcome.system_error = error;
      return error ? JobFailure::kWriteFailed : JobFailure::kSetupFailed;
    }
  }
  for (size_t index = 0; index < session.output_files.size(); ++index) {
    const AVFormatContext* container = session.output_files[index].container.get();
    av_dump_format(const_cast<AVFormatContext*>(container), static_cast<int>(index), container->url,
                   1);
  }
  return JobFailure::kNone;
}

// Every encoded video stream gets its picture stage, chosen here once. The picture pass's one
// stream gets stages on threads of their own; their encoding stage writes into the file from
// its own thread, so a file with any other stream keeps to the reading thread.
void ChoosePictureStages(Job& job) {
  TranscodeSession& session = job.session;
  const bool threads_of_their_own = job.settings.threads >= 2 && session.output_streams.size() == 1;
  for (OutputStream& stream : session.output_streams) {
    PictureState* state = std::get_if<PictureState>(&stream.stage);
    if (!state) continue;
    state->field_order_wanted = FieldOrderWanted(job.options, *stream.encoder);
    const EncodingTarget output{*session.output_files[stream.file_index].container, stream,
                                session.writer, job.outcome, job.status};
    if (threads_of_their_own) state->pictures = PicturePipeline::Start(output, *state);
    if (!state->pictures) state->pictures = PicturesOnReadingThread(output, *state);
  }
}

}  // namespace

JobFailure SetUpRun(Job& job) {
  TranscodeSession& session = job.session;
  BuildInputTables(session);
  if (!BuildOutputTable(session)) return JobFailure::kNoOutput;
  for (OutputStream& output : session.output_streams) {
    if (!PairWithSource(session, output)) return JobFailure::kSetupFailed;
  }
  if (job.settings.request.mend_clocks) StartCopiedClocks(session, job.outcome);
  if (const JobFailure failure = SetUpStreams(job); failure != JobFailure::kNone) return failure;
  if (!AllocateReusedBuffers(session)) return JobFailure::kSetupFailed;
  if (const JobFailure failure = OpenCodecs(session, job.outcome); failure != JobFailure::kNone) {
    return failure;
  }
  if (const JobFailure failure = WriteHeaders(session, job.outcome); failure != JobFailure::kNone) {
    return failure;
  }
  ChoosePictureStages(job);
  return JobFailure::kNone;
}
