#pragma once

// Creates the video, audio and subtitle streams of an output and fills each codec context with
// what its encoder (or, for a copied stream, the muxer) needs. A stream that cannot be added
// is left out.

#include "engine/job/job_settings.h"
#include "engine/job/option_store.h"
#include "engine/run/transcode_session.h"

// The picture's encoder also writes its rate limits into the store, after the target's presets.
void AddVideoStream(const JobSettings& settings, OptionStore& options, OutputFile& output);
void AddAudioStream(const JobSettings& settings, const OptionStore& options, OutputFile& output);
void AddSubtitleStream(const OptionStore& options, OutputFile& output);
// A subtitle stream whose packets are copied as the recording has them.
void AddCopiedSubtitleStream(OutputFile& output);
