#pragma once

// The packet loop of a run and its finishing steps: drain the codecs, write the trailers.

#include "engine/engine.h"

void InstallSignalHandlers();
void RunTranscodeLoop(Engine& engine);
void FinishTranscode(Engine& engine);
