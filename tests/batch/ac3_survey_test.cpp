/*
 * Checks the AC-3 stream survey, which reads a bare AC-3 file and reports whether it could be
 * read, how many frames it holds at each sample rate, how long they last, and how many frames were
 * damaged or bytes lay between frames. The fixture encodes stereo tones with FFmpeg and splits
 * them into frames. Each test changes, drops or mixes those frames and writes them back as one
 * stream for SurveyAc3.
 */
#include "batch/ac3_survey.h"

#include <gtest/gtest.h>

#include "batch/ac3_test_media.h"
#include "support/media_probe.h"

namespace {

class Ac3SurveyTest : public ::testing::Test {
 protected:
  std::vector<Bytes> Frames(int sample_rate, double seconds = 0.2) {
    // The rate is part of the file name, so a test that gathers several rates never reads back
    // another rate's encoding.
    const std::filesystem::path encoded = scratch / ("tone" + std::to_string(sample_rate) + ".ac3");
    EncodeAc3(encoded, {.source = kStereoTones, .sample_rate = sample_rate, .seconds = seconds});
    return SplitFrames(ReadBytes(encoded));
  }

  Ac3Survey Survey(const std::vector<Bytes>& frames) {
    const std::filesystem::path stream = scratch / "stream.ac3";
    WriteBytes(stream, Join(frames));
    return SurveyAc3(stream);
  }

  ScratchDir scratch;
};

TEST_F(Ac3SurveyTest, CleanStreamIsWholeAtOneRateAndAsLongAsItsFrames) {
  const std::vector<Bytes> frames = Frames(48000);
  ASSERT_GE(frames.size(), 4u);
  const Ac3Survey survey = Survey(frames);
  EXPECT_TRUE(survey.undamaged());
  EXPECT_TRUE(survey.only_at(48000));
  EXPECT_EQ(survey.frames, static_cast<long long>(frames.size()));
  EXPECT_EQ(survey.length(), static_cast<int64_t>(frames.size()) * 32000);  // 1536 samples
}

TEST_F(Ac3SurveyTest, EveryRateOfAChangingStreamIsSeen) {
  std::vector<Bytes> frames = Frames(48000);
  // The 44.1 and 32 kHz frames follow the 48 kHz ones with no gap, so the headers still chain end
  // to end. The stream therefore stays undamaged while reporting three rates.
  for (const int rate : {44100, 32000}) {
    const std::vector<Bytes> more = Frames(rate);
    frames.insert(frames.end(), more.begin(), more.end());
  }
  const Ac3Survey survey = Survey(frames);
  EXPECT_TRUE(survey.undamaged());
  EXPECT_FALSE(survey.one_rate());
  EXPECT_EQ(survey.frames_at_rate.size(), 3u);
}

// Damage inside a frame leaves its header whole: only the CRC tells. Bytes lost from a frame
// leave the rest of it between frames.
TEST_F(Ac3SurveyTest, DamagedOrCutFramesAreCounted) {
  struct Damage {
    const char* name;
    void (*apply)(Bytes& frame);
  };
  const Damage damages[] = {
      {"a flipped bit", [](Bytes& frame) { frame[frame.size() / 2] ^= 0x10; }},
      {"a lost stretch",
       [](Bytes& frame) { frame.erase(frame.begin() + 100, frame.begin() + 400); }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::vector<Bytes> frames = Frames(48000);
    // Only frame 2 is changed, so every remaining header still says 48 kHz and the rate report
    // does not move. The lost stretch removes bytes 100 to 399, which is 300 bytes.
    damage.apply(frames[2]);
    const Ac3Survey survey = Survey(frames);
    EXPECT_FALSE(survey.undamaged());
    // The sum is checked because which counter records the damage depends on its kind.
    EXPECT_GT(survey.damaged_frames + survey.stray_bytes, 0);
    EXPECT_TRUE(survey.only_at(48000));
  }
}

TEST_F(Ac3SurveyTest, MissingFileIsNotReadable) {
  // A file that cannot be opened is never reported as undamaged.
  EXPECT_FALSE(SurveyAc3(scratch / "none.ac3").readable);
  EXPECT_FALSE(SurveyAc3(scratch / "none.ac3").undamaged());
}

}  // namespace
