/*
 * Formats a copy's progress for a person: sizes, a rounded remaining time, the percentage done and
 * the speed of this run.
 */
#include "inspect/copy_progress_text.h"

#include <cstdio>

namespace {

std::string DurationText(double seconds) {
  // This rounds to the nearest second: 59.6 becomes 60 and reads "1:00", and 3725 reads "1:02:05".
  const long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

std::string SizeText(uint64_t bytes) {
  char text[32];
  // The switch to GB comes at 2^30 bytes, but both units divide by powers of ten. So 1,000,000,000
  // bytes reads "1000.0 MB", and 2^30 reads "1.07 GB".
  if (bytes >= (uint64_t{1} << 30)) {
    std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / 1e9);
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  }
  return text;
}

std::string CopyProgressText(const CardCopyProgress& progress) {
  // With nothing to copy, the copy counts as fully done.
  const int percent = progress.bytes_total == 0
                          ? 100
                          : static_cast<int>(progress.bytes_done * 100 / progress.bytes_total);
  std::string text = SizeText(progress.bytes_done) + " of " + SizeText(progress.bytes_total) +
                     " (" + std::to_string(percent) + " %)";
  // The speed and time left are shown only once time has passed and this run has moved bytes, so
  // there is no division by zero. For 2.2 GB left at 85.3 MB/s, about 25.8 s remain, which reads
  // "0:26".
  if (progress.seconds > 0 && progress.bytes_this_run > 0) {
    const double speed = static_cast<double>(progress.bytes_this_run) / progress.seconds;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f MB/s", speed / 1e6);
    text += std::string(", ") + rate + ", " +
            DurationText(static_cast<double>(progress.bytes_total - progress.bytes_done) / speed) +
            " left";
  }
  return text;
}
