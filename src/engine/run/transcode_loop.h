#pragma once

// The packet loop of a run and its finishing steps: drain the codecs, write the trailers.

#include <cstdint>

#include "engine/job/job.h"

// How far past the inputs' content an output may run before its time stamps count as
// damaged, in seconds.
inline constexpr double kRunawaySlack = 5.0;

// How far a packet's decoding time (microseconds) jumped from the time predicted for it:
// a jump of more than 10 s either way, or any step back behind the stream's current time.
// 0 when the packet follows on.
int64_t TimeStampJump(int64_t packet_dts, int64_t predicted, int64_t current);

// Reads, converts and writes until the inputs end, the job is stopped or the time stamps run
// away (kRunaway).
JobFailure RunTranscodeLoop(Job& job);
// Drains the codecs (a stopped job's are left as they are) and writes the trailers: kWriteFailed
// when the file could not be finished, kEncodingFailed when an encoder refused the stream's end.
JobFailure FinishTranscode(Job& job);
