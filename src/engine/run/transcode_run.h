#pragma once

// The transcoding run: pairs the output streams with input streams, opens the codecs, then
// reads, converts and writes until the inputs end, the job is cancelled or a signal arrives.

#include "engine/job/job.h"

// kNone after the loop ended and the output was finished (also after a cancel); else what
// failed: the set-up, the run or the finish.
JobFailure RunTranscode(Job& job);
