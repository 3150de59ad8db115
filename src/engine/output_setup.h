#pragma once

// Prepares the one output file of a job: container and presets by target, the kinds of
// stream it gets, the file on disk and the muxing parameters.

#include <filesystem>

#include "engine/engine.h"

// The container of a job's output: the DVD muxer for a DVD target, else by the file's name.
const AVOutputFormat* ChooseContainer(int32_t target_choice, const std::filesystem::path& path);

// Enters the output in the output table once its container is known; the entry is `ready`
// only when its file is open and every parameter took. An existing file is never overwritten.
void OpenOutput(Engine& engine, const std::filesystem::path& path);

struct StreamSurvey {
  bool has_video = false;
  bool has_audio = false;
  bool has_subtitle = false;
};

// Which kinds of stream the job's inputs carry.
StreamSurvey SurveyInputStreams(const TranscodeSession& session);
