#pragma once

// How long a batch has run and how long it has left, for the window's status bar and title.
// The rows' source sizes weigh them: a file twice as large is taken to take twice as long.
// Plain arithmetic on times in milliseconds, so that it can be tested without a clock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BatchTimes {
  int64_t row_elapsed_ms = 0;
  std::optional<int64_t> row_left_ms;  // none until the row has made some progress
  int64_t batch_elapsed_ms = 0;
  std::optional<int64_t> batch_left_ms;
  int batch_percent = 0;
};

class BatchClock {
 public:
  // The source sizes of the rows to convert, in bytes, in the order they are converted.
  void Start(std::vector<int64_t> row_bytes, int64_t now_ms);
  // The rows not finished yet, the one in hand first, as they now stand: rows join or leave
  // a batch while it runs.
  void Replan(std::vector<int64_t> rows_to_go);
  void RowStarted(int64_t now_ms);
  void RowFinished();
  // `row_fraction`: how much of the row in hand is done, 0 to 1.
  BatchTimes At(int64_t now_ms, double row_fraction) const;

 private:
  std::vector<int64_t> row_bytes_;
  int64_t total_bytes_ = 0;
  int64_t done_bytes_ = 0;
  size_t row_ = 0;
  int64_t batch_start_ms_ = 0;
  int64_t row_start_ms_ = 0;
};

// "1:05" or "1:02:05".
std::string DurationClockText(int64_t milliseconds);
