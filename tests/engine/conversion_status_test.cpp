/*
 * Checks that a fresh ConversionStatus has every flag off and every counter at zero, and that
 * ElapsedSeconds counts from start_time while clock_running is set and no longer moves once it is
 * cleared.
 */
#include "engine/job/conversion_status.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(ConversionStatusTest, StartsAllZeroWithTheClockAtZero) {
  ConversionStatus status;
  EXPECT_FALSE(status.cancel_batch);
  EXPECT_FALSE(status.abort_job);
  EXPECT_FALSE(status.monitor_running);
  EXPECT_FALSE(status.preview_enabled);
  EXPECT_EQ(status.read_position, 0);
  EXPECT_EQ(status.input_size, 0);
  EXPECT_EQ(status.decoded_frames, 0);
  EXPECT_EQ(ElapsedSeconds(status), 0.0);
}

TEST(ConversionStatusTest, TheClockRunsThenKeepsTheFinalDuration) {
  ConversionStatus status;
  // Backdating the start by 1500 ms lets the test see elapsed time without waiting for it.
  status.start_time = MillisecondTick() - 1500;
  status.clock_running = true;
  const double running = ElapsedSeconds(status);
  // Upper bound leaves a second of slack for a slow machine.
  EXPECT_GE(running, 1.5);
  EXPECT_LT(running, 2.5);

  status.clock_running = false;
  // The sleep would show up in the result if the clock still ran.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ElapsedSeconds(status), running);
}

}  // namespace
