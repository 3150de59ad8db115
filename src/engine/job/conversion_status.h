#pragma once

// The one record through which the window, the conversion worker, the engine and the
// progress monitor talk while files are converted. Every field is written whole and read
// at any time by any thread; no ordering beyond the single load or store is needed.

#include <atomic>
#include <cstdint>
#include <functional>

#include "engine/job/job_outcome.h"

// Tells a listener, on the job's thread, that a pass has read on: at most every
// kProgressInterval, so that a listener that posts each beat elsewhere costs nothing per packet.
class ProgressBeat {
 public:
  static constexpr uint32_t kProgressInterval = 100;  // milliseconds

  // Set while no job runs; an empty listener hears nothing.
  void Listen(std::function<void()> listener) {
    listener_ = std::move(listener);
    last_ = 0;
  }
  void Tick();

 private:
  std::function<void()> listener_;
  uint32_t last_ = 0;
};

struct ConversionStatus {
  std::atomic<bool> cancel_batch{false};     // stop walking the file list
  std::atomic<bool> abort_job{false};        // end the running job
  std::atomic<bool> monitor_running{false};  // keep the progress monitor looping
  std::atomic<bool> preview_enabled{false};  // show decoded pictures on the preview surface
  std::atomic<int32_t> current_row{0};       // list row whose "Done" column is updated
  std::atomic<int64_t> read_position{0};     // byte position of the last packet read
  std::atomic<int64_t> input_size{0};        // size of the job's first input file
  std::atomic<int32_t> decoded_frames{0};    // video pictures decoded in this job
  std::atomic<uint32_t> start_time{0};       // job start, millisecond tick
  std::atomic<bool> clock_running{false};
  std::atomic<uint32_t> elapsed_ms{0};  // last elapsed time, kept once the clock stops
  std::atomic<bool> save_mode_at_start{false};
  // The running job's JobOutcome::first_picture_time as soon as it is known, for other threads.
  std::atomic<int64_t> first_picture_time{JobOutcome::kNoTime};
  // Only the job's own thread ticks it.
  ProgressBeat progress_beat;
};

// A monotonic millisecond tick that wraps at 2^32, like the window system's.
uint32_t MillisecondTick();

// Seconds since the running job started; after it ended, that job's final duration.
double ElapsedSeconds(ConversionStatus& status);
