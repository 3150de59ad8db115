#pragma once

// The result's size where no bit rate tells it (MP4 H.264 at constant quality): a few seconds
// of the recording converted with the row's own choices, and their size scaled to the whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "batch/conversion_choices.h"
#include "engine/job/conversion_status.h"
#include "engine/job/job_request.h"

// The estimated bytes of `source` converted with `choices`, `duration_seconds` long; none when
// no sample could be converted (not a recording, or stopped). The samples are made in a
// temporary folder of their own, which is removed with them. Setting `status.cancel_batch`
// and `status.abort_job` from another thread stops the estimate within a moment.
std::optional<int64_t> EstimateBySample(const ConversionChoices& choices,
                                        const std::filesystem::path& source,
                                        double duration_seconds, ConversionStatus& status);

// The estimate by the bit rates where they tell it (size_estimate.h), else by sample. A shot
// the camera split into `parts` is the sum of its files, each sampled over its own length.
std::optional<int64_t> EstimateRowBytes(const ConversionChoices& choices,
                                        const std::filesystem::path& source,
                                        double duration_seconds, ConversionStatus& status,
                                        const std::vector<SourcePart>& parts = {});

// A recording is sampled in pieces of these bytes: its start, middle and end thirds each give
// one, or the whole recording when it is short.
struct ByteRange {
  uintmax_t offset = 0;
  uintmax_t length = 0;
};
std::vector<ByteRange> SampleRanges(uintmax_t file_bytes, double duration_seconds);
