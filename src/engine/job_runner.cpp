/*
 * Runs one conversion job on the engine's shared settings, session, status and outcome. Inputs are
 * opened first, with the first one's pictures surveyed, because PlanJob and OpenOutput read what
 * they found. Then the inputs' timestamp offsets are shifted by the requested sound placement, the
 * job is planned and its single output is opened. Transcoding runs only when that output is ready
 * and some input opened. A job that made no file deletes the outputs it created, and every job
 * ends by clearing the session, while the settings' working values carry over to the next job.
 */
#include "engine/job_runner.h"

#include <algorithm>
#include <system_error>

#include "engine/input_opening.h"
#include "engine/job_plan.h"
#include "engine/output_setup.h"
#include "engine/picture_kind_survey.h"
#include "engine/recording_source.h"
#include "engine/transcode.h"
#include "preview/preview_surface.h"

namespace {

// A file that cannot be measured, such as a missing one, counts as 0 bytes rather than failing the
// job.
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
  // A first input given as parts is measured as the sum of its parts instead of by its own path.
  status.input_size = request.first_input_parts.empty() ? FileSize(request.first_input)
                                                        : PartsSize(request.first_input_parts);
  status.clock_running = true;
}

bool AnyOutputNotReady(const TranscodeSession& session) {
  return std::any_of(session.output_files.begin(), session.output_files.end(),
                     [](const OutputFile& output) { return !output.ready; });
}

// Only files this job created are deleted: created_file is set only after the sink made the file
// exclusively, so a file that was already there is never touched. The container is dropped before
// its sink because it holds the sink's I/O context.
void RemoveCreatedOutputs(TranscodeSession& session) {
  for (OutputFile& output : session.output_files) {
    if (output.created_file.empty()) continue;
    output.container.reset();
    output.sink.reset();  // closes the file first
    std::error_code ignored;
    std::filesystem::remove(output.created_file, ignored);
  }
}

// Only per-job state is cleared here; the settings' working values are left for the next job.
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

JobOutcome RunJob(Engine& engine, const JobRequest& request) {
  JobSettings& settings = engine.settings;
  TranscodeSession& session = engine.session;
  settings.request = request;
  StartJobStatus(engine.status, request);
  engine.outcome = {};
  settings.recording_kind = PictureKind::kNotLooked;
  settings.recording_rate = {0, 1};

  OpenInput(engine, request.first_input);
  LookAtRecordingPictures(engine, request.first_input);
  if (!request.second_input.empty()) OpenInput(engine, request.second_input);
  // Offset 0 belongs to the first input. The second input's start applies only when two offsets
  // exist, so a second input that failed to open shifts nothing.
  if (!session.input_ts_offsets.empty()) {
    session.input_ts_offsets[0] += request.sound_placement.first_input_start;
  }
  if (session.input_ts_offsets.size() == 2) {
    session.input_ts_offsets[1] += request.sound_placement.second_input_start;
  }
  PlanJob(settings);
  OutputOpening output = OpenOutput(settings, engine.options, session.input_files, request.output);
  JobOutcome& outcome = engine.outcome;
  if (output.system_error != 0) outcome.system_error = output.system_error;
  if (output.file) session.output_files.push_back(std::move(*output.file));

  if (session.output_files.empty() || AnyOutputNotReady(session)) {
    // With an output that exists but is not ready and an errno recorded, the job fails as
    // kCannotCreate. With no output container at all, it fails as kNoOutput, even when an errno
    // was recorded.
    const bool file_refused = !session.output_files.empty() && outcome.system_error != 0;
    outcome.failure = file_refused ? JobFailure::kCannotCreate : JobFailure::kNoOutput;
  } else if (session.input_files.empty()) {
    outcome.failure = JobFailure::kNoInput;
  } else {
    outcome.failure = RunTranscode(engine);
  }
  // A file that could not be finished is no result: it goes again.
  if (!outcome.made_file()) RemoveCreatedOutputs(session);
  ReleaseJob(engine);
  return outcome;
}
