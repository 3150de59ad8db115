#include "engine/transcode.h"

#include <cmath>

#include "engine/three_passes.h"

namespace {

class EveryFormatTest : public ThreePassTest, public ::testing::WithParamInterface<OutputFormat> {};

TEST_P(EveryFormatTest, TheThreePassesGiveAPlayableFileInStep) {
  const OutputFormat& format = GetParam();
  const std::filesystem::path source = ClipPath("avchd.mts");
  const ProbedFile original = Probe(source);
  const double frame = 1.0 / 25;

  ASSERT_EQ(AudioPass(format, source), kJobRan);
  const ProbedFile audio = Probe(AudioCopy());
  EXPECT_EQ(audio.format_name, IsMpeg2(format) ? "mpeg" : "ac3");
  ASSERT_TRUE(audio.First("audio"));
  EXPECT_FALSE(audio.First("video"));
  EXPECT_EQ(audio.First("audio")->codec_name, "ac3");
  EXPECT_EQ(audio.First("audio")->frames, original.First("audio")->frames);
  DecodeToWav(format);

  ASSERT_EQ(VideoPass(format, source), kJobRan);
  const ProbedFile video_file = Probe(VideoTemp(format));
  ASSERT_EQ(video_file.Count("video"), 1);
  EXPECT_EQ(video_file.Count("audio"), 0);
  const ProbedStream& video = *video_file.First("video");
  EXPECT_EQ(video.codec_name, format.video_codec);
  EXPECT_EQ(video.width, 640);
  EXPECT_EQ(video.height, 480);
  EXPECT_EQ(video.r_frame_rate, "25/1");
  if (format.stores_aspect) {
    EXPECT_EQ(video.sample_aspect_ratio, "1:1");
  }

  const std::filesystem::path output = scratch / (std::string("clip.") + format.extension);
  ASSERT_EQ(MuxPass(format, output), kJobRan);
  const ProbedFile final_file = Probe(output);
  ASSERT_EQ(final_file.Count("video"), 1);
  ASSERT_EQ(final_file.Count("audio"), 1);
  const ProbedStream* picture = final_file.First("video");
  const ProbedStream* sound = final_file.First("audio");
  ASSERT_TRUE(picture && sound);
  EXPECT_EQ(picture->codec_name, format.video_codec);
  EXPECT_EQ(picture->width, 640);
  EXPECT_EQ(sound->codec_name, format.audio_codec);
  if (IsMpeg2(format)) {
    EXPECT_EQ(sound->sample_rate, 48000);
    EXPECT_EQ(sound->channels, 6);
  } else {
    EXPECT_EQ(sound->sample_rate, 44100);
    EXPECT_EQ(sound->channels, 2);
    if (sound->bit_rate > 0) {
      EXPECT_NEAR(sound->bit_rate, 128000, 8000);
    }
  }
  // The file starts with its first picture, and the sound beside it; the encoder's delay is
  // taken out of the sound where the container cannot mark it.
  EXPECT_NEAR(final_file.duration, original.duration, 2 * frame);
  EXPECT_NEAR(picture->start_time, sound->start_time, frame);
  EXPECT_EQ(DecodeErrors(output), "");
  EXPECT_TRUE(messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormatTest,
                         ::testing::Values(kAvi, kFlv, kMp4, kMpeg2, kWmv, kMpeg1, kH264),
                         [](const ::testing::TestParamInfo<OutputFormat>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
