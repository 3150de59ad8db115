#pragma once

// The transcoding run: pairs the output streams with input streams, opens the codecs, then
// reads, converts and writes until the inputs end, the job is cancelled or a signal arrives.

#include "engine/engine.h"

inline constexpr int kRunSetupFailed = -1;
inline constexpr int kRunHeaderFailed = -22;

// 0 after the loop ended (also after a cancel); negative when the set-up failed.
int RunTranscode(Engine& engine);
