// The size at constant quality, estimated from converted samples, against the result itself.

#include "batch/sample_estimate.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "batch/recording_parts.h"
#include "batch/size_estimate.h"
#include "inspect/card_scan.h"
#include "support/card_writer.h"
#include "worker_fixture.h"

namespace {

ConversionChoices ConstantQuality(const std::string& size) {
  ConversionChoices choices;
  choices.format = FindFormat("MP4 H.264");
  choices.size = ParsePictureSize(size);
  choices.fps = 25.0f;
  choices.video_kilobits = 0;
  choices.audio_kilobits = 128;
  choices.aspect = AspectChoice::k16x9;
  return choices;
}

struct SampledClip {
  const char* clip;
  const char* size;
};

// The long clips are sampled in pieces; the short one is converted whole. Key pictures 10 s
// apart leave none where a piece is first planned: each piece starts at its third's first.
TEST_F(WorkerTest, TheSampleEstimateIsWithinThirtyPercentOfTheResult) {
  for (const SampledClip& c : {SampledClip{"long.mts", "640x360"},
                               {"avchd.mts", "1280x720"},
                               {"long_gop_30.mts", "640x360"},
                               {"long_gop_16.mts", "640x360"}}) {
    SCOPED_TRACE(c.clip);
    const std::filesystem::path source = AddSource(c.clip, c.clip);
    choices = ConstantQuality(c.size);
    const std::vector<RowOutcome> outcomes = RunBatch();
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].converted) << outcomes[0].failure;
    Untick(0);
    const double made = static_cast<double>(std::filesystem::file_size(outcomes[0].output));
    ConversionStatus estimate_status;
    const double estimated = static_cast<double>(
        EstimateBySample(ConstantQuality(c.size), source, Probe(source).duration, estimate_status)
            .value_or(0));
    RecordProperty(std::string(c.clip) + "_ratio", std::to_string(estimated / made));
    EXPECT_NEAR(estimated / made, 1.0, 0.30) << "estimated " << estimated << ", made " << made;
  }
}

// A shot the camera split is the sum of its files, each sampled over its own length; the
// whole shot and each file alone are estimated against what converting them makes.
TEST_F(WorkerTest, ASplitShotIsEstimatedAsTheSumOfItsFiles) {
  const CardResult written =
      WriteCard(scratch / "card", {{ClipPath("card_sync.mts"), {1.0, 2.0}, 1, ""}});
  ASSERT_TRUE(written.ok) << written.error;
  const CardScan scan = FindRecordings(scratch / "card");
  ASSERT_EQ(scan.recordings.size(), 1u);
  const Recording& shot = scan.recordings[0];
  ASSERT_EQ(shot.parts.size(), 3u);
  choices = ConstantQuality("640x360");

  QueueRow row;
  row.title = "shot";
  row.source = shot.parts[0].file;
  row.parts = SourcePartsOf(shot);
  queue.Add(row);
  const std::vector<RowOutcome> outcomes = RunBatch();
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes[0].converted) << outcomes[0].failure;
  const double made = static_cast<double>(std::filesystem::file_size(outcomes[0].output));
  ConversionStatus estimate_status;
  const double estimated = static_cast<double>(
      EstimateRowBytes(choices, row.source, shot.duration_us / 1e6, estimate_status, row.parts)
          .value_or(0));
  EXPECT_NEAR(estimated / made, 1.0, 0.30) << "estimated " << estimated << ", made " << made;
  // The files alone, converted and estimated one by one, add up to about the same.
  double parts_estimated = 0;
  for (const RecordingPart& part : shot.parts) {
    parts_estimated += static_cast<double>(
        EstimateRowBytes(choices, part.file, RecordingSeconds(part.file), estimate_status)
            .value_or(0));
  }
  EXPECT_NEAR(parts_estimated / estimated, 1.0, 0.30);
}

TEST(SampleEstimateTest, PiecesLieInsideTheFileOnPacketsOfBothKinds) {
  for (const auto& [bytes, seconds] : {std::pair<uintmax_t, double>{9'000'000, 3.0},
                                       {96'000'000, 32.0},
                                       {4'000'000'000, 1800.0},
                                       {2'000'000, 40.0}}) {
    SCOPED_TRACE(bytes);
    const std::vector<ByteRange> ranges = SampleRanges(bytes, seconds);
    ASSERT_FALSE(ranges.empty());
    uintmax_t sampled = 0;
    for (const ByteRange& range : ranges) {
      EXPECT_EQ(range.offset % 188, 0u);
      EXPECT_EQ(range.offset % 192, 0u);
      EXPECT_GT(range.length, 0u);
      EXPECT_LE(range.offset + range.length, std::max<uintmax_t>(bytes, range.length));
      sampled += range.length;
    }
    // A few seconds of a long recording, not all of it.
    if (seconds > 30) {
      EXPECT_LT(sampled, bytes / 2);
    }
  }
}

// Temporary files of the samples go into TMPDIR and are gone afterwards, whatever happened.
TEST(SampleEstimateTest, NoSampleOfWhatIsNoRecordingAndNothingLeftBehind) {
  ScratchDir scratch;
  const char* const old_tmpdir = getenv("TMPDIR");
  setenv("TMPDIR", scratch.path().c_str(), 1);
  ConversionStatus status;
  EXPECT_FALSE(EstimateBySample(ConstantQuality("320x240"), ClipPath("not_media.mts"), 30, status));
  EXPECT_FALSE(EstimateBySample(ConstantQuality("320x240"), scratch / "missing.mts", 30, status));
  EXPECT_TRUE(EstimateBySample(ConstantQuality("320x240"), ClipPath("long.mts"), 32, status));
  status.cancel_batch = true;
  EXPECT_FALSE(EstimateBySample(ConstantQuality("320x240"), ClipPath("long.mts"), 32, status));
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
  if (old_tmpdir) {
    setenv("TMPDIR", old_tmpdir, 1);
  } else {
    unsetenv("TMPDIR");
  }
}

}  // namespace
