#pragma once

// How a card copy's progress and outcome read for a person, the same on the command line and
// in the window.

#include <string>

#include "inspect/card_copy.h"

// "1.20 GB of 3.40 GB (35 %), 85.3 MB/s, 0:26 left"; the speed counts only what this run
// moved, not what an earlier run left.
std::string CopyProgressText(const CardCopyProgress& progress);

// "3.2 MB" or "1.20 GB".
std::string SizeText(uint64_t bytes);
