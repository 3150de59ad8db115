/*
 * Reads the steady clock as a wrapping millisecond tick, from which a job's elapsed time and the
 * spacing of progress beats are measured.
 */
#include "engine/job/conversion_status.h"

#include <chrono>

uint32_t MillisecondTick() {
  auto since_boot = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_boot).count());
}

double ElapsedSeconds(ConversionStatus& status) {
  if (status.clock_running.load()) {
    // Unsigned subtraction keeps the result right across a wrap of the tick.
    status.elapsed_ms.store(MillisecondTick() - status.start_time.load());
  }
  return status.elapsed_ms.load() / 1000.0;
}

void ProgressBeat::Tick() {
  if (!listener_) return;
  const uint32_t now = MillisecondTick();
  // A last_ of 0 means no beat yet, so the first Tick after Listen calls the listener at once.
  if (last_ != 0 && now - last_ < kProgressInterval) return;
  last_ = now;
  listener_();
}
