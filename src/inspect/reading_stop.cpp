#include "inspect/reading_stop.h"

#include <atomic>

namespace {

// Set from a signal watcher's thread, read by whichever thread reads a folder.
std::atomic<bool> reading_stopped{false};

}  // namespace

void StopReading() {
  reading_stopped.store(true);
}

bool ReadingStopped() {
  return reading_stopped.load();
}
