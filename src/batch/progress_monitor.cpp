/*
 * A loop, run on its own thread, that reads the shared status at every tick and writes the
 * percentage, the row's Done column and the frames per second to the controls.
 */
#include "batch/progress_monitor.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// 90 ms gives about eleven refreshes a second.
constexpr auto kTick = std::chrono::milliseconds(90);

int FramesPerSecond(ConversionStatus& status) {
  // Avoids dividing by zero before any time has passed.
  if (ElapsedSeconds(status) == 0.0) return 0;
  return static_cast<int>(status.decoded_frames.load() / ElapsedSeconds(status));
}

void ShowProgress(ConversionStatus& status, Controls& controls) {
  const int percentage = ProgressPercentage(status.read_position, status.input_size);
  controls.SetProgress(percentage);
  const std::string text = PercentageText(percentage);
  controls.SetText(control::kPercent, text);
  controls.SetRowText(status.current_row, column::kDone, text);
  controls.SetText(control::kPhase, StatisticsText(FramesPerSecond(status)));
}

}  // namespace

int ProgressPercentage(int64_t read_position, int64_t input_size) {
  if (input_size <= 0) return 0;  // the size could not be had: nothing to measure against
  const float ratio = static_cast<float>(static_cast<double>(read_position) / input_size);
  const float scaled = ratio * 100.0f;
  // Reading 200 bytes of 800 gives 25; 796 of 800 gives 99.5, which is floored to 99 and shown as
  // 100.
  const int percentage = static_cast<int>(std::floor(scaled));
  // A packet's position is where it starts, so the end of a file reads 99.
  return percentage == 99 ? 100 : percentage;
}

std::string PercentageText(int percentage) {
  return std::to_string(percentage) + " %";
}

std::string StatisticsText(int frames_per_second) {
  return "Statistics: " + std::to_string(frames_per_second) + " Fps";
}

void ProgressMonitor(ConversionStatus& status, Controls& controls) {
  while (status.monitor_running) {
    std::this_thread::sleep_for(kTick);
    // Checked again after the sleep, so a pass that ended meanwhile gets no late update.
    if (!status.monitor_running) return;
    ShowProgress(status, controls);
  }
}
