/*
 * Builds the one output entry of a job. OpenOutput writes the target presets into the option
 * store, picks the muxer by target or file name, allocates the container, sets the date key from
 * the format table, and adds the stream kinds that both the muxer and the inputs allow. It then
 * enters the output in the session's table before it creates the file and sets the muxing
 * parameters. A failed file creation therefore leaves an entry without `ready` set, and the error
 * goes to the job's outcome.
 */
#include "engine/output_setup.h"

#include <string>
#include <system_error>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/opt.h>
}

#include "engine/format_table.h"
#include "engine/input_opening.h"
#include "engine/output_streams.h"

namespace {

// Muxing parameters, microseconds.
constexpr int kPreload = 500000;
constexpr int kMaxDelay = 699999;

void WriteTargetPresets(Engine& engine) {
  JobSettings& settings = engine.settings;
  OptionStore& options = engine.options;
  // These presets go to the option store for every output, not only DVD targets: the GOP is 18 for
  // the NTSC DVD target and 15 for any other.
  options.SetOption("gop", settings.request.target_choice == kTargetDvdNtsc ? "18" : "15");
  const std::string video_bit_rate = std::to_string(settings.request.video.bit_rate);
  options.SetOption("b", video_bit_rate);
  // maxrate equals b, so the requested video bit rate is also the ceiling, and minrate 0 sets no
  // floor.
  options.SetOption("maxrate", video_bit_rate);
  options.SetOption("minrate", "0");
  options.SetOption("bufsize", "1835008");
  options.SetOption("packetsize", "2048");
  options.SetOption("muxrate", "10080000");
}

struct StreamKinds {
  bool video = false;
  bool audio = false;
  bool subtitle = false;
};

StreamKinds WantedStreamKinds(const Engine& engine, const AVOutputFormat& format) {
  const JobSettings& settings = engine.settings;
  // A kind is wanted when the muxer has a default codec for it; video and audio are also wanted
  // when they are copied, but subtitles only by default codec.
  StreamKinds wanted{format.video_codec != AV_CODEC_ID_NONE || settings.request.video.copy,
                     format.audio_codec != AV_CODEC_ID_NONE || settings.request.audio.copy,
                     format.subtitle_codec != AV_CODEC_ID_NONE};
  // With no inputs, the muxer alone decides. Otherwise a kind no input carries is dropped: an
  // audio-only input to mp4 gives video false.
  if (!engine.session.input_files.empty()) {
    const StreamSurvey survey = SurveyInputStreams(engine.session);
    wanted.video &= survey.has_video;
    wanted.audio &= survey.has_audio;
    wanted.subtitle &= survey.has_subtitle;
  }
  // The drop switches win over everything, copying included.
  if (settings.request.audio.drop) wanted.audio = false;
  if (settings.request.video.drop) wanted.video = false;
  return wanted;
}

// Creates the file, refusing to overwrite one that is already there or to follow a link.
bool CreateOutputFile(OutputFile& output, const std::filesystem::path& path, JobOutcome& outcome) {
  output.sink = std::make_unique<OutputFileSink>(path);
  // On failure the sink's error goes to the outcome and the sink is released, so the container
  // gets no pb.
  if (!output.sink->io()) {
    outcome.system_error = output.sink->error();
    output.sink.reset();
    return false;
  }
  output.container->pb = output.sink->io();
  output.container->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Recorded only once the file exists.
  output.created_file = path;
  return true;
}

void SetMuxingParameters(const Engine& engine, AVFormatContext& container) {
  // Today the preload is a private option of the muxers that use it.
  av_opt_set_int(&container, "preload", kPreload, AV_OPT_SEARCH_CHILDREN);
  container.max_delay = kMaxDelay;
  container.flags |= AVFMT_FLAG_NONBLOCK;
  engine.options.ApplyContainerOptions(&container, kEncodingParam);
  // Set here rather than in the option store, whose options would carry over to the jobs of
  // every later format. Muxers without the flag ignore it.
  if (engine.settings.request.fast_start) {
    av_opt_set(&container, "movflags", "+faststart", AV_OPT_SEARCH_CHILDREN);
  }
}

}  // namespace

const AVOutputFormat* ChooseContainer(int32_t target_choice, const std::filesystem::path& path) {
  // A DVD target ignores the file's extension.
  if (target_choice == kTargetDvd || target_choice == kTargetDvdNtsc) {
    return av_guess_format("dvd", nullptr, nullptr);
  }
  return av_guess_format(nullptr, path.filename().string().c_str(), nullptr);
}

StreamSurvey SurveyInputStreams(const TranscodeSession& session) {
  StreamSurvey survey;
  for (const InputFile& input : session.input_files) {
    // One stream of a kind in any input sets that kind's flag.
    for (unsigned index = 0; index < input.container->nb_streams; ++index) {
      switch (input.container->streams[index]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
          survey.has_video = true;
          break;
        case AVMEDIA_TYPE_AUDIO:
          survey.has_audio = true;
          break;
        case AVMEDIA_TYPE_SUBTITLE:
          survey.has_subtitle = true;
          break;
        default:
          break;
      }
    }
  }
  return survey;
}

void OpenOutput(Engine& engine, const std::filesystem::path& path) {
  TranscodeSession& session = engine.session;
  // At the limit nothing is entered and no presets are written.
  if (session.output_files.size() >= kMaxJobFiles) return;
  WriteTargetPresets(engine);
  const AVOutputFormat* format = ChooseContainer(engine.settings.request.target_choice, path);
  // From here on, an early return leaves the presets already written in the option store.
  if (!format) return;

  AVFormatContext* context = nullptr;
  if (avformat_alloc_output_context2(&context, format, nullptr, LocalFileUrl(path).c_str()) < 0) {
    return;
  }
  OutputFile output;
  output.container.reset(context);
  const FormatRow* row = FormatOfContainer(format->name);
  // Set only when the format's row names a key and the request carries a date.
  if (row && row->creation_time_key && !engine.settings.request.creation_time.empty()) {
    av_dict_set(&context->metadata, row->creation_time_key,
                engine.settings.request.creation_time.c_str(), 0);
  }

  const StreamKinds wanted = WantedStreamKinds(engine, *format);
  if (wanted.video) AddVideoStream(engine, output);
  if (wanted.audio) AddAudioStream(engine, output);
  if (wanted.subtitle) AddSubtitleStream(engine, output);

  // Entered before the file is created, so a failed creation still leaves an entry; `entered`
  // refers to the stored element.
  session.output_files.push_back(std::move(output));
  OutputFile& entered = session.output_files.back();
  // Muxers flagged AVFMT_NOFILE need no file; for the others, a failed creation returns before the
  // parameters are set.
  if (!(format->flags & AVFMT_NOFILE) && !CreateOutputFile(entered, path, engine.outcome)) return;
  SetMuxingParameters(engine, *entered.container);
  entered.ready = true;
}
