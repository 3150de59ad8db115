#pragma once

// Looks at a few stretches of an interlaced recording's pictures with libavfilter's idet and
// says what they are. A recording joined from parts may change kind: the stretches are spread
// over the whole recording.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "engine/picture_kind.h"

// kInterlaced when the pictures cannot be read or say too little: the stream's flags then
// hold, as they always did. `duration` (microseconds), when the caller knows it, spares the
// survey probing the recording for it.
PictureKind SurveyPictureKind(const std::filesystem::path& recording,
                              std::optional<int64_t> duration = std::nullopt);

struct Engine;

// For a job whose first input is an interlaced recording to be deinterlaced automatically:
// surveys it, and sets the job's working kind and picture rate and the outcome's kind.
void LookAtRecordingPictures(Engine& engine, const std::filesystem::path& recording);
