#pragma once

// A recording that the camera split over several files, as a card's reading lists it and as
// the batch converts it: its files in playing order, each with its stretch of the recording.
// The window and tovalin-cli both queue a card's recordings through this one conversion.

#include <vector>

#include "engine/job/job_request.h"
#include "inspect/card_recordings.h"

// The recording's files as the engine reads them.
std::vector<SourcePart> SourcePartsOf(const Recording& recording);
