// A row's estimated result size against the result itself, and the room a batch needs.

#include "batch/size_estimate.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/media_probe.h"
#include "worker_fixture.h"

namespace {

ConversionChoices Choices(const char* format, int32_t video_kilobits) {
  ConversionChoices choices;
  choices.format = FindFormat(format);
  choices.size = PictureSize{1280, 720};
  choices.fps = 25.0f;
  choices.video_kilobits = video_kilobits;
  choices.audio_kilobits = 128;
  return choices;
}

TEST(SizeEstimateTest, BitRatesOverTheDurationAndNoneAtConstantQuality) {
  // 10 s at 2000 + 128 kbit/s is 2.66 MB, and a little for the container.
  const std::optional<int64_t> bytes = EstimateResultBytes(Choices("Avi", 2000), 10.0);
  ASSERT_TRUE(bytes);
  EXPECT_GE(*bytes, 2'660'000);
  EXPECT_LE(*bytes, 2'660'000 * 1.05);
  // The worker's own limit of 19000 kbit/s holds here too.
  EXPECT_EQ(EstimateResultBytes(Choices("MPG2", 90000), 10.0),
            EstimateResultBytes(Choices("MPG2", 19000), 10.0));
  EXPECT_FALSE(EstimateResultBytes(Choices("MP4 H.264", 0), 10.0));
  EXPECT_FALSE(EstimateResultBytes(Choices("mp4 h.264", 0), 10.0));
  EXPECT_TRUE(EstimateResultBytes(Choices("MP4", 0), 10.0));
  // H.264, H.265 and AV1 hold a constant quality unless it is 0; the original formats copy
  // the camera's picture, whatever the bit rate box says.
  for (const char* format : {"MP4 H.264", "MP4 H.265", "MKV AV1", "MKV (original)"}) {
    EXPECT_FALSE(EstimateResultBytes(Choices(format, 4000), 10.0)) << format;
  }
  ConversionChoices at_bit_rate = Choices("MP4 H.265", 4000);
  at_bit_rate.quality = kAtBitRate;
  EXPECT_TRUE(EstimateResultBytes(at_bit_rate, 10.0));
  at_bit_rate.format = FindFormat("MP4 (original)");
  EXPECT_FALSE(EstimateResultBytes(at_bit_rate, 10.0));
}

TEST(SizeEstimateTest, ABatchThatCannotFitSaysHowMuchItNeedsAndWhere) {
  ScratchDir scratch;
  EXPECT_EQ(SpaceShortfall({{scratch.path(), 1000}}), "");
  constexpr int64_t kHalfTheLargest = std::numeric_limits<int64_t>::max() / 2;
  // Each need fits no disk on its own, and two of the same folder add up.
  const std::string told =
      SpaceShortfall({{scratch.path(), 1000}, {scratch.path(), kHalfTheLargest}});
  EXPECT_EQ(told.rfind("needs about ", 0), 0u) << told;
  EXPECT_NE(told.find(" free in " + scratch.path().string()), std::string::npos) << told;
  // A folder whose room cannot be asked is left to the conversion.
  EXPECT_EQ(SpaceShortfall({{scratch / "missing", kHalfTheLargest}}), "");
  EXPECT_EQ(ByteCountText(4'200'000'000), "4.2 GB");
}

// A damaged clock made a 2 s recording claim eight hours, and its batch was refused for room.
TEST(SizeEstimateTest, ARecordingLastsNoLongerThanItsBytesAllow) {
  const std::filesystem::path clip = ClipPath("sound_hour_late.mts");
  const double bytes_allow = std::filesystem::file_size(clip) * 8 / kLowestBitsPerSecond;
  EXPECT_DOUBLE_EQ(EstimateSeconds(28'800, clip), bytes_allow);
  EXPECT_LT(bytes_allow, 60.0);  // a minute at most, not eight hours
  EXPECT_EQ(EstimateSeconds(1, clip), 1);
  EXPECT_EQ(EstimateSeconds(28'800, "/no/such/recording.mts"), 28'800);
}

// The estimate against what the worker makes of a 32 s recording: within 15 % where the
// format holds a bit rate.
TEST_F(WorkerTest, TheEstimateIsWithinAFifteenthOfTheResultForBitRateFormats) {
  const std::filesystem::path source = AddSource("long.mts", "clip.mts");
  for (const char* format : {"Avi", "MP4"}) {
    SCOPED_TRACE(format);
    choices = Choices(format, 2000);
    queue.ConvertAgain(queue.At(0).id);
    const std::vector<RowOutcome> outcomes = RunBatch();
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].converted) << outcomes[0].failure;
    const double made = static_cast<double>(std::filesystem::file_size(outcomes[0].output));
    const double estimated =
        static_cast<double>(EstimateResultBytes(choices, Probe(source).duration).value_or(0));
    RecordProperty(std::string(format) + "_ratio", std::to_string(estimated / made));
    EXPECT_NEAR(estimated / made, 1.0, 0.15) << "estimated " << estimated << ", made " << made;
  }
}

}  // namespace
