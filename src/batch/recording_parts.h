#pragma once

// A recording that the camera split over several files, as a card's reading lists it and as
// the batch converts it: its files in playing order, each with its stretch of the recording.
// The window and tovalin-cli both queue a card's recordings through this one conversion.

#include <filesystem>
#include <vector>

#include "engine/job/job_request.h"
#include "inspect/card_recordings.h"

// The recording's files as the engine reads them.
std::vector<SourcePart> SourcePartsOf(const Recording& recording);

// The files a recording is read from: its parts, or `source` alone when it has none.
std::vector<std::filesystem::path> FilesOf(const std::filesystem::path& source,
                                           const std::vector<SourcePart>& parts);
