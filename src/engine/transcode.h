#pragma once

// The transcoding run: pairs the output streams with input streams, opens the codecs, then
// reads, converts and writes until the inputs end or the job is cancelled.

#include "engine/engine.h"

// 0 after the loop ended (also after a cancel); negative when the set-up failed.
int RunTranscode(Engine& engine);
