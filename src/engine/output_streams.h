#pragma once

// Creates the video, audio and subtitle streams of an output and fills each codec context with
// what its encoder (or, for a copied stream, the muxer) needs. A stream that cannot be added
// is left out.

#include "engine/engine.h"

void AddVideoStream(Engine& engine, OutputFile& output);
void AddAudioStream(Engine& engine, OutputFile& output);
void AddSubtitleStream(Engine& engine, OutputFile& output);
