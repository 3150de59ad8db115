#include "engine/job/job_runner.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "engine/input/input_opening.h"
#include "engine/job/job.h"
#include "engine/job/job_plan.h"
#include "engine/output/output_setup.h"
#include "engine/input/picture_kind_survey.h"
#include "engine/input/recording_source.h"
#include "engine/run/transcode_run.h"
#include "preview/preview_surface.h"

namespace {

int64_t FileSize(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<int64_t>(size);
}

void StartJobStatus(ConversionStatus& status, const JobRequest& request) {
  status.abort_job = false;
  status.decoded_frames = 0;
  status.first_picture_time = JobOutcome::kNoTime;
  // Else the monitor shows where the previous job stopped until this one reads a packet.
  status.read_position = 0;
  status.start_time = MillisecondTick();
  status.monitor_running = true;
  status.input_size = request.first_input_parts.empty() ? FileSize(request.first_input)
                                                        : PartsSize(request.first_input_parts);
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

// A stopped job's encoders still hold pictures, which their libraries finish before they let go.
std::vector<CodecContextPtr> TakeOpenEncoders(TranscodeSession& session) {
  std::vector<CodecContextPtr> encoders;
  for (OutputFile& output : session.output_files) {
    for (OutputStreamSetup& stream : output.streams) {
      if (stream.codec && avcodec_is_open(stream.codec.get())) {
        encoders.push_back(std::move(stream.codec));
      }
    }
  }
  return encoders;
}

void OpenInputs(Job& job) {
  const JobRequest& request = job.settings.request;
  std::vector<InputFile>& inputs = job.session.input_files;
  OpenInput(job.options, job.settings, inputs, request.first_input);
  LookAtRecordingPictures(job.settings, inputs, request.first_input);
  job.outcome.picture_kind = job.settings.recording_kind;
  if (!request.second_input.empty()) {
    OpenInput(job.options, job.settings, inputs, request.second_input);
  }
  if (!inputs.empty()) inputs[0].ts_offset += request.sound_placement.first_input_start;
  if (inputs.size() == 2) inputs[1].ts_offset += request.sound_placement.second_input_start;
}

JobFailure OpenOutputAndRun(Job& job) {
  TranscodeSession& session = job.session;
  JobOutcome& outcome = job.outcome;
  OutputOpening output =
      OpenOutput(job.settings, job.options, session.input_files, job.settings.request.output);
  if (output.system_error != 0) outcome.system_error = output.system_error;
  if (output.file) session.output_files.push_back(std::move(*output.file));

  if (session.output_files.empty() || AnyOutputNotReady(session)) {
    const bool file_refused = !session.output_files.empty() && outcome.system_error != 0;
    return file_refused ? JobFailure::kCannotCreate : JobFailure::kNoOutput;
  }
  if (session.input_files.empty()) return JobFailure::kNoInput;
  return RunTranscode(job);
}

void EndJobStatus(ConversionStatus& status, PreviewSurface* preview) {
  status.clock_running = false;
  status.monitor_running = false;
  ClearPreviewSurface(preview);
}

}  // namespace

std::unique_ptr<Engine> InitEngine(ConversionStatus& status, PreviewSurface* preview,
                                   MessageBoxFn show_message) {
  // SVT-AV1 prints its banner on standard error itself, past the libraries' log that a row
  // keeps: only its errors, unless the user's environment asks for more. Set here, before any
  // worker thread runs, since the environment is not safe to change beside them.
  setenv("SVT_LOG", "1", 0);
  return std::make_unique<Engine>(status, preview, std::move(show_message));
}

JobOutcome RunJob(Engine& engine, const JobRequest& request) {
  // One job's encoders at a time, as on one thread: a stopped job's may still be closing.
  engine.abandoned_encoders.WaitUntilClosed();
  Job job{{.request = request, .threads = ThreadsToUse(engine.settings)},
          engine.options,
          engine.status,
          engine.preview,
          {},
          {}};
  StartJobStatus(engine.status, request);

  OpenInputs(job);
  PlanJob(job.settings);
  job.outcome.failure = OpenOutputAndRun(job);
  // A file that could not be finished is no result: it goes again.
  if (!job.outcome.made_file()) RemoveCreatedOutputs(job.session);
  // Closed beside whatever the caller does next, so that a stop does not wait for them.
  if (job.outcome.stopped) engine.abandoned_encoders.Close(TakeOpenEncoders(job.session));
  // The files are closed before the monitor hears that the job ended.
  job.session.output_files.clear();
  job.session.input_files.clear();
  EndJobStatus(engine.status, engine.preview.surface);
  if (job.outcome.message != JobMessage::kNone) {
    const MessageText message = TextOf(job.outcome.message);
    engine.ShowMessage(message.text, message.title);
  }
  return job.outcome;
}
