#include "batch/progress_text.h"

#include <cmath>

int FramesPerSecond(ConversionStatus& status) {
  if (ElapsedSeconds(status) == 0.0) return 0;
  return static_cast<int>(status.decoded_frames.load() / ElapsedSeconds(status));
}

int ProgressPercentage(int64_t read_position, int64_t input_size) {
  if (input_size <= 0) return 0;  // the size could not be had: nothing to measure against
  const float ratio = static_cast<float>(static_cast<double>(read_position) / input_size);
  const float scaled = ratio * 100.0f;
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
