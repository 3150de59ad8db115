#pragma once

// The transcoding run: pairs the output streams with input streams, opens the codecs, then
// reads, converts and writes until the inputs end, the job is cancelled or a signal arrives.

#include "engine/engine.h"

inline constexpr int kRunSetupFailed = -1;

// 0 after the loop ended (also after a cancel); negative when the set-up failed. What went
// wrong is in the engine's outcome.
int RunTranscode(Engine& engine);
