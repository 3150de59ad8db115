#pragma once

// What the owner of an engine sets once for all its jobs, lasting from job to job.

#include <algorithm>
#include <cstdint>
#include <thread>

struct EngineSettings {
  // How many cores a job may keep busy; 0: all of them. The output is the same whatever the
  // number.
  int32_t thread_count = 0;
};

// The number of threads a job works with: the settings' count, or one per core.
inline int ThreadsToUse(const EngineSettings& settings) {
  if (settings.thread_count > 0) return settings.thread_count;
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}
