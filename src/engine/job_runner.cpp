#include "engine/job_runner.h"

#include <algorithm>
#include <system_error>

#include "engine/codec_choices.h"
#include "engine/input_opening.h"
#include "engine/output_setup.h"
#include "engine/picture_geometry.h"
#include "engine/picture_kind_survey.h"
#include "engine/transcode.h"
#include "preview/preview_surface.h"

namespace {

int64_t FileSize(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<int64_t>(size);
}

void StartJobStatus(ConversionStatus& status, const std::filesystem::path& first_input) {
  status.abort_job = false;
  status.decoded_frames = 0;
  status.first_picture_time = JobOutcome::kNoTime;
  // Else the monitor shows where the previous job stopped until this one reads a packet.
  status.read_position = 0;
  status.start_time = MillisecondTick();
  status.monitor_running = true;
  status.input_size = FileSize(first_input);
  status.clock_running = true;
}

bool AnyOutputNotReady(const TranscodeSession& session) {
  return std::any_of(session.output_files.begin(), session.output_files.end(),
                     [](const OutputFile& output) { return !output.ready; });
}

void RemoveCreatedOutputs(TranscodeSession& session) {
  for (OutputFile& output : session.output_files) {
    if (output.created_file.empty()) continue;
    output.container.reset();
    output.sink.reset();  // closes the file first
    std::error_code ignored;
    std::filesystem::remove(output.created_file, ignored);
  }
}

void ReleaseJob(Engine& engine) {
  TranscodeSession& session = engine.session;
  session.output_files.clear();
  session.input_files.clear();
  session.input_ts_offsets.clear();
  engine.status.clock_running = false;
  engine.status.monitor_running = false;
  ClearPreviewSurface(engine.preview);
}

}  // namespace

std::unique_ptr<Engine> InitEngine(ConversionStatus& status, PreviewSurface* preview,
                                   MessageBoxFn show_message) {
  return std::make_unique<Engine>(status, preview, std::move(show_message));
}

void SetupJob(Engine& engine, int32_t width, int32_t mode, int32_t height, float fps,
              int32_t video_bit_rate, int32_t audio_bit_rate, uint8_t drop_video,
              uint8_t drop_audio) {
  JobSettings& settings = engine.settings;
  settings.req_width = width;
  settings.req_height = height;
  settings.req_fps = fps;
  settings.req_video_bit_rate = video_bit_rate;
  settings.req_audio_bit_rate = audio_bit_rate;
  settings.req_sample_rate = 44100;
  settings.req_channels = 2;
  settings.video_copy = mode == kModeCopyVideo || mode == kModeCopyBoth;
  settings.audio_copy = mode == kModeCopyAudio || mode == kModeCopyBoth;
  settings.drop_video = drop_video == 1;
  settings.drop_audio = drop_audio == 1;
  settings.second_input_start = 0;
  settings.first_input_start = 0;
  settings.sound_joins_container.clear();
  settings.placed_sound_end.reset();
  settings.first_input_is_recording = false;
  settings.fast_start = false;
}

void ApplyAudioRequest(JobSettings& settings) {
  settings.channels = settings.req_channels;
  settings.sample_rate = settings.req_sample_rate;
  settings.audio_bit_rate = settings.req_audio_bit_rate;
  settings.audio_codec_id = AudioCodecForChoice(settings.audio_codec_choice);
}

int32_t RunJob(Engine& engine, const std::filesystem::path& first_input,
               const std::filesystem::path& second_input, const std::filesystem::path& output) {
  JobSettings& settings = engine.settings;
  TranscodeSession& session = engine.session;
  StartJobStatus(engine.status, first_input);
  engine.outcome = {};
  settings.recording_kind = PictureKind::kNotLooked;
  settings.recording_rate = {0, 1};

  ApplyAudioRequest(settings);
  ApplyVideoRequest(settings, engine.options);
  OpenInput(engine, first_input);
  LookAtRecordingPictures(engine, first_input);
  if (!second_input.empty()) OpenInput(engine, second_input);
  if (!session.input_ts_offsets.empty()) {
    session.input_ts_offsets[0] += settings.first_input_start;
  }
  if (session.input_ts_offsets.size() == 2) {
    session.input_ts_offsets[1] += settings.second_input_start;
  }
  // The inputs overwrote the working values; the request wins where it says something.
  ApplyAudioRequest(settings);
  ApplyVideoRequest(settings, engine.options);
  OpenOutput(engine, output);
  ApplyVideoRequest(settings, engine.options);

  int32_t result = kJobRan;
  JobOutcome& outcome = engine.outcome;
  if (session.output_files.empty() || AnyOutputNotReady(session)) {
    result = kJobNoOutput;
    const bool file_refused = !session.output_files.empty() && outcome.system_error != 0;
    outcome.failure = file_refused ? JobFailure::kCannotCreate : JobFailure::kNoOutput;
  } else if (session.input_files.empty()) {
    result = kJobNoInput;
    outcome.failure = JobFailure::kNoInput;
  } else {
    RunTranscode(engine);
  }
  // A file that could not be finished is no result: it goes again.
  if (!outcome.made_file()) RemoveCreatedOutputs(session);
  ReleaseJob(engine);
  return result;
}
