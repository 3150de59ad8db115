#include <gtest/gtest.h>

#include <string>

#include "batch/sound_codec_stretches.h"
#include "batch/wav_joining.h"
#include "support/media_probe.h"

namespace {

TEST(SoundStretchesTest, OneStretchForEachCodecTheTablesName) {
  const std::vector<SoundStretch> stretches = SoundStretches(ClipPath("ac3_aac_lpcm.m2ts"));
  ASSERT_EQ(stretches.size(), 3u);
  // AC-3, AAC as the muxer marks it in a Blu-ray file (private data), then Blu-ray LPCM.
  EXPECT_EQ(stretches[0].stream_type, 0x81);
  EXPECT_EQ(stretches[1].stream_type, 0x06);
  EXPECT_EQ(stretches[2].stream_type, 0x80);
  EXPECT_EQ(stretches[0].offset, 0);
  for (size_t index = 1; index < stretches.size(); ++index) {
    EXPECT_GT(stretches[index].offset, stretches[index - 1].offset);
    EXPECT_EQ(stretches[index].offset % 192, 0) << "a stretch starts on a whole packet";
  }
}

// A change of rate alone, new versions of the same tables, or no tables of their own: one
// stretch, so the sound is read as it always was.
TEST(SoundStretchesTest, OneStretchWhereTheCodecStays) {
  for (const char* clip : {"ac3_48_44_32.m2ts", "flash_beep.mts", "subtitled.mts"}) {
    SCOPED_TRACE(clip);
    EXPECT_EQ(SoundStretches(ClipPath(clip)).size(), 1u);
  }
  EXPECT_EQ(SoundStretches(ClipPath("not_media.mts")).size(), 1u);
}

class WavJoiningTest : public ::testing::Test {
 protected:
  std::filesystem::path Tone(const std::string& name, int rate, double seconds) {
    const std::filesystem::path wav = scratch / name;
    RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=500:sample_rate=" +
               std::to_string(rate) + " -t " + std::to_string(seconds) + " -ac 2 -c:a pcm_s16le " +
               ShellQuote(wav.string()));
    return wav;
  }

  ScratchDir scratch;
};

TEST_F(WavJoiningTest, PartsFollowOneAnotherInOneFile) {
  const std::filesystem::path joined = scratch / "joined.wav";
  ASSERT_TRUE(JoinWavFiles({Tone("a.wav", 48000, 1.0), Tone("b.wav", 48000, 0.5)}, joined));
  const ProbedFile probed = Probe(joined);
  const ProbedStream* sound = probed.First("audio");
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->sample_rate, 48000);
  EXPECT_EQ(sound->channels, 2);
  EXPECT_NEAR(sound->duration, 1.5, 0.001);
  EXPECT_EQ(std::filesystem::file_size(joined), 44u + 72000u * 4u);
}

TEST_F(WavJoiningTest, PartsOfOtherRatesOrNoneAreRefused) {
  EXPECT_FALSE(
      JoinWavFiles({Tone("a.wav", 48000, 0.2), Tone("b.wav", 32000, 0.2)}, scratch / "mixed.wav"));
  EXPECT_FALSE(JoinWavFiles({scratch / "missing.wav"}, scratch / "none.wav"));
}

}  // namespace
