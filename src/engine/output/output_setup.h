#pragma once

// Prepares the one output file of a job: container and presets by target, the kinds of
// stream it gets, the file on disk and the muxing parameters.

#include <filesystem>
#include <optional>
#include <vector>

#include "engine/job/job_settings.h"
#include "engine/job/option_store.h"
#include "engine/run/transcode_session.h"

// The container of a job's output: the DVD muxer for a DVD target, else by the file's name.
const AVOutputFormat* ChooseContainer(int32_t target_choice, const std::filesystem::path& path);

struct OutputOpening {
  // None when no container takes the path. It is `ready` only when its file is open and every
  // parameter took.
  std::optional<OutputFile> file;
  int system_error = 0;  // errno of a file that could not be made
};

// Makes the job's output, with the streams the request and the opened `inputs` call for. The
// target's presets are written into `options`. An existing file is never overwritten.
OutputOpening OpenOutput(const JobSettings& settings, OptionStore& options,
                         const std::vector<InputFile>& inputs, const std::filesystem::path& path);

struct StreamSurvey {
  bool has_video = false;
  bool has_audio = false;
  bool has_subtitle = false;
};

// Which kinds of stream the inputs carry.
StreamSurvey SurveyInputStreams(const std::vector<InputFile>& inputs);
