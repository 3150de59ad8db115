#pragma once

// Looks at a few stretches of an interlaced recording's pictures with libavfilter's idet and
// says what they are. A recording joined from parts may change kind: the stretches are spread
// over the whole recording.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/job/job_settings.h"
#include "engine/input/picture_kind.h"
#include "engine/run/transcode_session.h"

struct PictureSurvey {
  PictureKind kind = PictureKind::kInterlaced;
  FirstField first_field = FirstField::kAsFlagged;
};

// kInterlaced when the pictures cannot be read or say too little: the stream's flags then
// hold, as they always did. `duration` (microseconds), when the caller knows it, spares the
// survey probing the recording for it.
PictureSurvey SurveyPictures(const std::filesystem::path& recording,
                             std::optional<int64_t> duration = std::nullopt);
// The kind alone.
PictureKind SurveyPictureKind(const std::filesystem::path& recording,
                              std::optional<int64_t> duration = std::nullopt);

// For a job whose first input (the first of `inputs`, opened from `recording`) is an interlaced
// recording to be deinterlaced automatically: surveys it, and sets the job's working kind and
// picture rate, and which field its pictures show first.
void LookAtRecordingPictures(JobSettings& settings, const std::vector<InputFile>& inputs,
                             const std::filesystem::path& recording);
