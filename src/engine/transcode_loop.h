#pragma once

// The packet loop of a run and its finishing steps: drain the codecs, write the trailers.

#include <cstdint>

#include "engine/engine.h"

void InstallSignalHandlers();

// How far a packet's decoding time (microseconds) jumped from the time predicted for it:
// a jump of more than 10 s either way, or any step back behind the stream's current time.
// 0 when the packet follows on.
int64_t TimeStampJump(int64_t packet_dts, int64_t predicted, int64_t current);

void RunTranscodeLoop(Engine& engine);
void FinishTranscode(Engine& engine);
