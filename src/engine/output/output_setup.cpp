/*
 * Builds the single output of a job in a fixed order: the target's presets go into the option
 * store, a container is chosen and allocated, and metadata and chapters are written. Next come the
 * streams the request and inputs call for, then the file on disk unless the format needs none, and
 * last the muxing parameters. Any step that fails returns early, either with no file or with a
 * file whose ready flag is still false, and RunJob treats both as failures. The presets stay in
 * the store for later jobs, and AddVideoStream writes its rate limits on top of them.
 */
#include "engine/output/output_setup.h"

#include <string>
#include <string_view>
#include <system_error>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/opt.h>
}

#include "engine/input/local_file_url.h"
#include "engine/job/format_table.h"
#include "engine/output/output_streams.h"
#include "engine/output/result_chapters.h"
#include "engine/output/result_metadata.h"

namespace {

// Muxing parameters, microseconds.
constexpr int kPreload = 500000;
constexpr int kMaxDelay = 699999;

void WriteTargetPresets(const JobRequest& request, OptionStore& options) {
  // The NTSC DVD target gets a group of 18 pictures and every other target 15. The bit rate also
  // serves as the ceiling, with no floor.
  options.SetOption("gop", request.target_choice == kTargetDvdNtsc ? "18" : "15");
  const std::string video_bit_rate = std::to_string(request.video.bit_rate);
  options.SetOption("b", video_bit_rate);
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

// A kind is wanted when the container has a default codec for it or the request copies it, and
// some opened input carries it. Drop flags override both. For example, an MP4 output from inputs
// that have no audio gets no audio stream.
StreamKinds WantedStreamKinds(const JobRequest& request, const std::vector<InputFile>& inputs,
                              const AVOutputFormat& format) {
  StreamKinds wanted{format.video_codec != AV_CODEC_ID_NONE || request.video.copy,
                     format.audio_codec != AV_CODEC_ID_NONE || request.audio.copy,
                     format.subtitle_codec != AV_CODEC_ID_NONE};
  // With no inputs opened, no survey is made, and the kinds follow the container and the request
  // alone.
  if (!inputs.empty()) {
    const StreamSurvey survey = SurveyInputStreams(inputs);
    wanted.video &= survey.has_video;
    wanted.audio &= survey.has_audio;
    wanted.subtitle &= survey.has_subtitle;
  }
  if (request.audio.drop) wanted.audio = false;
  if (request.video.drop) wanted.video = false;
  return wanted;
}

// The recording's subtitle streams that are copied: those the container holds, up to the first
// it does not, since each copied stream takes the next subtitle stream of the recording.
int CopiedSubtitleCount(const std::vector<InputFile>& inputs, const AVOutputFormat& format) {
  if (inputs.empty()) return 0;
  const AVFormatContext& recording = *inputs.front().container;
  int count = 0;
  // Streams are looked at in order, and the count stops at the first subtitle stream the container
  // cannot hold. With subtitle streams that are held, not held and then held again, the count is
  // 1.
  for (unsigned index = 0; index < recording.nb_streams; ++index) {
    const AVCodecParameters& stream = *recording.streams[index]->codecpar;
    if (stream.codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
    if (avformat_query_codec(&format, stream.codec_id, FF_COMPLIANCE_NORMAL) != 1) break;
    ++count;
  }
  return count;
}

// Creates the file, refusing to overwrite one that is already there or to follow a link.
bool CreateOutputFile(OutputFile& output, const std::filesystem::path& path, int& system_error) {
  output.sink = std::make_unique<OutputFileSink>(path);
  // On failure the sink is dropped and its errno is passed out. The container keeps no pb, and
  // created_file stays empty, so nothing is deleted later.
  if (!output.sink->io()) {
    system_error = output.sink->error();
    output.sink.reset();
    return false;
  }
  output.container->pb = output.sink->io();
  // AVFMT_FLAG_CUSTOM_IO tells libavformat that pb belongs to the caller, so the sink closes the
  // file, not the library.
  output.container->flags |= AVFMT_FLAG_CUSTOM_IO;
  output.created_file = path;
  return true;
}

void SetMuxingParameters(const JobRequest& request, const OptionStore& options,
                         AVFormatContext& container) {
  // Today the preload is a private option of the muxers that use it.
  av_opt_set_int(&container, "preload", kPreload, AV_OPT_SEARCH_CHILDREN);
  container.max_delay = kMaxDelay;
  container.flags |= AVFMT_FLAG_NONBLOCK;
  // Matroska draws its segment's and tracks' ids at random unless asked to be exact: the same
  // recording gives the same bytes.
  if (std::string_view(container.oformat->name) == "matroska") {
    container.flags |= AVFMT_FLAG_BITEXACT;
  }
  // The stored container options are applied after the fixed values above, so they are set last.
  options.ApplyContainerOptions(&container, kEncodingParam);
  // Set here rather than in the option store, whose options would carry over to the jobs of
  // every later format. Muxers without the flag ignore it.
  if (request.fast_start) {
    av_opt_set(&container, "movflags", "+faststart", AV_OPT_SEARCH_CHILDREN);
  }
}

}  // namespace

const AVOutputFormat* ChooseContainer(int32_t target_choice, const std::filesystem::path& path) {
  // A DVD target takes the DVD muxer whatever the file's extension.
  if (target_choice == kTargetDvd || target_choice == kTargetDvdNtsc) {
    return av_guess_format("dvd", nullptr, nullptr);
  }
  return av_guess_format(nullptr, path.filename().string().c_str(), nullptr);
}

StreamSurvey SurveyInputStreams(const std::vector<InputFile>& inputs) {
  StreamSurvey survey;
  for (const InputFile& input : inputs) {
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

OutputOpening OpenOutput(const JobSettings& settings, OptionStore& options,
                         const std::vector<InputFile>& inputs, const std::filesystem::path& path) {
  const JobRequest& request = settings.request;
  OutputOpening opening;
  WriteTargetPresets(request, options);
  const AVOutputFormat* format = ChooseContainer(request.target_choice, path);
  // No container takes the path: the opening has no file, which RunJob reports as kNoOutput.
  if (!format) return opening;

  AVFormatContext* context = nullptr;
  if (avformat_alloc_output_context2(&context, format, nullptr, LocalFileUrl(path).c_str()) < 0) {
    return opening;
  }
  OutputFile& output = opening.file.emplace();
  output.container.reset(context);
  WriteResultMetadata(request.metadata, request.container.creation_time_key, *context);
  // Chapters that could not be stored leave the file present but not ready.
  if (!WriteResultChapters(request.chapters, *context)) return opening;

  const StreamKinds wanted = WantedStreamKinds(request, inputs, *format);
  if (wanted.video) AddVideoStream(settings, options, output);
  if (wanted.audio) AddAudioStream(settings, options, output);
  // Copying subtitles replaces the check on wanted.subtitle: the recording's streams are copied up
  // to the first one the container cannot hold.
  if (request.copy_subtitles) {
    for (int count = CopiedSubtitleCount(inputs, *format); count > 0; --count) {
      AddCopiedSubtitleStream(output);
    }
  } else if (wanted.subtitle) {
    AddSubtitleStream(options, output);
  }

  // Formats flagged AVFMT_NOFILE write no file, so no file is created for them and none is
  // deleted.
  if (!(format->flags & AVFMT_NOFILE) && !CreateOutputFile(output, path, opening.system_error)) {
    return opening;
  }
  SetMuxingParameters(request, options, *output.container);
  // Ready is set only after every earlier step succeeded.
  output.ready = true;
  return opening;
}
