// Recordings whose clocks lie: each converts to a result as long as its pictures, promptly and
// within bounded memory, as the clean recording it was made from does.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>

#include "batch/worker_fixture.h"

namespace {

constexpr double kPicture = 0.04;  // seconds: the clips run at 25 pictures a second

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class DamagedClockTest : public WorkerTest {
 protected:
  struct Converted {
    RowOutcome row;
    ProbedFile result;
    double seconds = 0;
  };

  Converted Convert(const std::string& clip, const char* format) {
    UseFormat(format);
    const std::filesystem::path source =
        AddSource(clip, "recording" + std::to_string(++runs_) + ".mts");
    const auto start = std::chrono::steady_clock::now();
    const std::vector<RowOutcome> rows = RunBatch();
    Converted converted;
    converted.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rows.size() != 1) {
      ADD_FAILURE() << rows.size() << " rows tried";
      return converted;
    }
    converted.row = rows.back();
    if (converted.row.converted) converted.result = Probe(converted.row.output);
    // The next batch converts only the row added for it.
    UntickAll();
    return converted;
  }

  int runs_ = 0;
};

class SoundHourLateTest : public DamagedClockTest,
                          public ::testing::WithParamInterface<const char*> {};

// The sound's time stamps an hour after the picture's: once an hour of silence was made in
// memory before it and written past a one-frame buffer. Now the sound is placed at the picture.
TEST_P(SoundHourLateTest, PlacesTheSoundAtThePictureInBoundedMemory) {
  const Converted clean = Convert("clock_clean.mts", GetParam());
  ASSERT_TRUE(clean.row.converted) << clean.row.failure;
  const long clean_peak = PeakKilobytes();

  const Converted late = Convert("sound_hour_late.mts", GetParam());
  ASSERT_TRUE(late.row.converted) << late.row.failure;
  EXPECT_NEAR(late.result.duration, clean.result.duration, kPicture);
  ASSERT_NE(late.result.First("audio"), nullptr);
  EXPECT_LT(late.result.First("audio")->duration, clean.result.duration + kPicture);
  EXPECT_NE(late.row.note.find("the sound's clock is damaged: placed at the picture"),
            std::string::npos)
      << late.row.note;
  EXPECT_EQ(clean.row.note.find("clock"), std::string::npos) << clean.row.note;
  // A few megabytes for the second run's buffers, not the hundreds an hour of sound takes.
  EXPECT_LT(PeakKilobytes() - clean_peak, 64 * 1024);
  EXPECT_TRUE(DecodeErrors(late.row.output).empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundHourLateTest, ::testing::Values("MP4", "Avi", "MPG2"),
                         [](const auto& info) { return std::string(info.param); });

// Garbage after the last packet: the reader asks to be called again every 64 KiB, and once
// slept ten seconds each time.
TEST_F(DamagedClockTest, ZerosAfterTheLastPacketCostOnlyTheirReading) {
  const Converted clean = Convert("clock_clean.mts", "Avi");
  ASSERT_TRUE(clean.row.converted) << clean.row.failure;
  const Converted padded = Convert("trailing_zeros.mts", "Avi");
  ASSERT_TRUE(padded.row.converted) << padded.row.failure;
  EXPECT_NEAR(padded.result.duration, clean.result.duration, kPicture);
  // Half a second of slack for a machine busy with other tests.
  EXPECT_LT(padded.seconds, 2 * clean.seconds + 0.5)
      << "clean " << clean.seconds << " s, with zeros " << padded.seconds << " s";
}

// Later parameter sets claim a picture every 164 s while the time stamps stay 40 ms apart:
// the stamps decide. Once each picture was taken for a jump of the clock and repeated.
TEST_F(DamagedClockTest, RegularTimeStampsOutweighTheParameterSetsTiming) {
  for (const char* format : {"Avi", "MPG2"}) {
    SCOPED_TRACE(format);
    const Converted clean = Convert("clock_clean.mts", format);
    const Converted changed = Convert("later_timing.mts", format);
    ASSERT_TRUE(clean.row.converted) << clean.row.failure;
    ASSERT_TRUE(changed.row.converted) << changed.row.failure;
    EXPECT_NEAR(changed.result.duration, clean.result.duration, kPicture);
    ASSERT_NE(changed.result.First("video"), nullptr);
    EXPECT_EQ(changed.result.First("video")->frames, clean.result.First("video")->frames);
  }
}

}  // namespace
