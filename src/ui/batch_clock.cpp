/*
 * Tracks a batch by bytes. Start records each row's source size and the start time, RowStarted and
 * RowFinished step through the rows, and Replan swaps the sizes of the rows not yet finished. At
 * takes the times elapsed and projects the time left for the row and for the batch from the
 * fraction done so far, with no clock of its own.
 */
#include "ui/batch_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace {

// Below this much progress the rate is too unsteady to tell the time left from.
constexpr double kLeastFraction = 0.01;

std::optional<int64_t> TimeLeft(int64_t elapsed_ms, double fraction) {
  if (fraction < kLeastFraction) return std::nullopt;
  // The time left is the elapsed time scaled by what remains over what is done: 60000 ms at 0.25
  // gives 60000 × 0.75 / 0.25 = 180000 ms.
  return static_cast<int64_t>(std::llround(elapsed_ms * (1.0 - fraction) / fraction));
}

}  // namespace

void BatchClock::Start(std::vector<int64_t> row_bytes, int64_t now_ms) {
  row_bytes_ = std::move(row_bytes);
  // A row whose size is unknown counts as an average one.
  for (int64_t& bytes : row_bytes_) bytes = std::max<int64_t>(bytes, 1);
  total_bytes_ = std::accumulate(row_bytes_.begin(), row_bytes_.end(), int64_t{0});
  done_bytes_ = 0;
  row_ = 0;
  batch_start_ms_ = row_start_ms_ = now_ms;
}

void BatchClock::Replan(std::vector<int64_t> rows_to_go) {
  // Keeps the sizes of the rows already finished, so done_bytes_ still equals their sum, and
  // appends the new rows after them, the row in hand first.
  row_bytes_.resize(std::min(row_, row_bytes_.size()));
  for (int64_t bytes : rows_to_go) row_bytes_.push_back(std::max<int64_t>(bytes, 1));
  total_bytes_ = std::accumulate(row_bytes_.begin(), row_bytes_.end(), int64_t{0});
}

void BatchClock::RowStarted(int64_t now_ms) {
  row_start_ms_ = now_ms;
}

void BatchClock::RowFinished() {
  if (row_ < row_bytes_.size()) done_bytes_ += row_bytes_[row_++];
}

BatchTimes BatchClock::At(int64_t now_ms, double row_fraction) const {
  const double fraction = std::clamp(row_fraction, 0.0, 1.0);
  BatchTimes times;
  times.row_elapsed_ms = now_ms - row_start_ms_;
  times.batch_elapsed_ms = now_ms - batch_start_ms_;
  times.row_left_ms = TimeLeft(times.row_elapsed_ms, fraction);
  if (total_bytes_ == 0) return times;
  // Past the last row there is no row in hand, so only the finished rows count.
  const double row_share = row_ < row_bytes_.size() ? row_bytes_[row_] * fraction : 0.0;
  const double batch_fraction = (done_bytes_ + row_share) / static_cast<double>(total_bytes_);
  times.batch_left_ms = TimeLeft(times.batch_elapsed_ms, batch_fraction);
  times.batch_percent = static_cast<int>(std::floor(batch_fraction * 100.0));
  return times;
}

std::string DurationClockText(int64_t milliseconds) {
  const int64_t seconds = std::max<int64_t>(milliseconds, 0) / 1000;
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}
