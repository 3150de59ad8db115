#pragma once

// The files of the job in hand: filled by input opening and output set-up, used by the run,
// emptied by the job runner after every job.

#include <cstdint>
#include <vector>

#include "engine/av_handles.h"

// At most this many inputs or outputs in one job.
inline constexpr size_t kMaxJobFiles = 20;

struct InputFile {
  InputContainerPtr container;
  // One decoder context per stream of the container, in stream order.
  std::vector<CodecContextPtr> decoders;
};

struct OutputStreamSetup {
  AVStream* stream = nullptr;  // owned by the output's container
  CodecContextPtr codec;       // encoder context, or the muxer's parameters for a copy
  bool copied = false;         // packets are passed on unchanged
};

struct OutputFile {
  // Declared first so that it is released last, after the codec contexts.
  OutputContainerPtr container;
  std::vector<OutputStreamSetup> streams;
  // The file is open and every muxing parameter took: a run may start on it.
  bool ready = false;
  // This job created the file, so the job may remove it again.
  bool created_by_job = false;
};

struct TranscodeSession {
  std::vector<InputFile> input_files;
  std::vector<int64_t> input_ts_offsets;  // microseconds, added to every time stamp of a file
  std::vector<OutputFile> output_files;
};
