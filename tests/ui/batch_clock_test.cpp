// The times and progress a batch shows, from its rows' sizes and the row in hand's progress.

#include "ui/batch_clock.h"

#include <gtest/gtest.h>

namespace {

TEST(BatchClockTest, TheTimeLeftFollowsTheBytesDoneAtTheRateSoFar) {
  BatchClock clock;
  clock.Start({100, 300}, 1'000);
  // Nothing done yet: no guess.
  BatchTimes times = clock.At(1'500, 0.0);
  EXPECT_FALSE(times.row_left_ms);
  EXPECT_FALSE(times.batch_left_ms);
  EXPECT_EQ(times.batch_percent, 0);
  // Half the first row in 10 s: 10 s left for it, and 70 s for the batch (350 of 400 bytes).
  times = clock.At(11'000, 0.5);
  EXPECT_EQ(times.row_elapsed_ms, 10'000);
  EXPECT_EQ(times.row_left_ms, 10'000);
  EXPECT_EQ(times.batch_left_ms, 70'000);
  EXPECT_EQ(times.batch_percent, 12);
  // The second row, a quarter done after 10 s of its own: 175 of 400 bytes in 30 s.
  clock.RowFinished();
  clock.RowStarted(21'000);
  times = clock.At(31'000, 0.25);
  EXPECT_EQ(times.row_elapsed_ms, 10'000);
  EXPECT_EQ(times.row_left_ms, 30'000);
  EXPECT_EQ(times.batch_elapsed_ms, 30'000);
  EXPECT_EQ(times.batch_percent, 43);
  EXPECT_EQ(times.batch_left_ms, 38'571);
}

TEST(BatchClockTest, RowsOfUnknownSizeAndProgressBeyondTheEndStayInBounds) {
  BatchClock clock;
  clock.Start({0, 0}, 0);
  EXPECT_EQ(clock.At(1'000, 1.5).batch_percent, 50);
  clock.RowFinished();
  clock.RowFinished();
  clock.RowFinished();  // more than there are rows
  EXPECT_EQ(clock.At(2'000, 0.0).batch_percent, 100);
}

TEST(BatchClockTest, DurationsReadAsMinutesAndSecondsOrHours) {
  EXPECT_EQ(DurationClockText(0), "0:00");
  EXPECT_EQ(DurationClockText(65'400), "1:05");
  EXPECT_EQ(DurationClockText(3'725'000), "1:02:05");
  EXPECT_EQ(DurationClockText(-5), "0:00");
}

}  // namespace
