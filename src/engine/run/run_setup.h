#pragma once

// Readies a job's run once its files are open: pairs each output stream with an input stream
// and sets up the state of the stage that fills it (pictures, sound or a copy), opens the
// codecs, writes the headers and gives each encoded picture stream its picture stage.

#include "engine/job/job.h"

// kNone when the run may start; else what failed. What was built is left in the job's session
// for the run to release.
JobFailure SetUpRun(Job& job);
