/*
 * Runs the three passes for every output format row and checks what each pass leaves: an AC-3 copy
 * of the sound with the source's frame count, a picture-only file at 640x480 and 25/1, and a final
 * file whose two streams start together and whose length is within two pictures of the source. A
 * second parameterized suite feeds libx264 sources in several pixel formats and searches the
 * settings text that x264 writes into its stream.
 */
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/three_passes.h"
#include "engine/run/transcode_run.h"

namespace {

class EveryFormatTest : public ThreePassTest, public ::testing::WithParamInterface<OutputFormat> {};

TEST_P(EveryFormatTest, TheThreePassesGiveAPlayableFileInStep) {
  const OutputFormat& format = GetParam();
  const std::filesystem::path source = ClipPath("avchd.mts");
  const ProbedFile original = Probe(source);
  // One picture at 25 per second, 0.04 s, is the tolerance for timing.
  const double frame = 1.0 / 25;

  ASSERT_TRUE(AudioPass(format, source).made_file());
  const ProbedFile audio = Probe(AudioCopy());
  EXPECT_EQ(audio.format_name, "ac3");
  ASSERT_TRUE(audio.First("audio"));
  EXPECT_FALSE(audio.First("video"));
  EXPECT_EQ(audio.First("audio")->codec_name, "ac3");
  // The copy keeps every sound frame of the source.
  EXPECT_EQ(audio.First("audio")->frames, original.First("audio")->frames);
  DecodeToWav(format);

  ASSERT_TRUE(VideoPass(format, source).made_file());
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

  const std::filesystem::path output = scratch / (std::string("clip.") + format.row.extension);
  ASSERT_TRUE(MuxPass(format, output).made_file());
  const ProbedFile final_file = Probe(output);
  ASSERT_EQ(final_file.Count("video"), 1);
  ASSERT_EQ(final_file.Count("audio"), 1);
  const ProbedStream* picture = final_file.First("video");
  const ProbedStream* sound = final_file.First("audio");
  ASSERT_TRUE(picture && sound);
  EXPECT_EQ(picture->codec_name, format.video_codec);
  EXPECT_EQ(picture->width, 640);
  EXPECT_EQ(sound->codec_name, format.audio_codec);
  // For rows marked dvd, the AC-3 is copied rather than decoded, so the source's 48 kHz and six
  // channels are expected. Other rows encode the stereo 48 kHz WAV at the row's rate, or at 44100
  // where the row gives 0.
  if (IsMpeg2(format)) {
    EXPECT_EQ(sound->sample_rate, 48000);
    EXPECT_EQ(sound->channels, 6);
  } else {
    EXPECT_EQ(sound->sample_rate, format.row.sample_rate > 0 ? format.row.sample_rate : 44100);
    EXPECT_EQ(sound->channels, 2);
    // The bit rate is checked only where the probe reports one.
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
                         ::testing::Values(kAvi, kFlv, kMp4, kMpeg2, kWmv, kMpeg1, kH264, kH265,
                                           kAv1),
                         [](const ::testing::TestParamInfo<OutputFormat>& info) {
                           // The format's short name becomes the test's name, such as "flv".
                           return std::string(info.param.name);
                         });

struct X264Case {
  const char* name;
  const char* source_pixels;  // the source's pixel format
  int32_t video_bit_rate;
  const char* rate_control;  // as x264 writes its settings into the stream
};

class X264Test : public ThreePassTest, public ::testing::WithParamInterface<X264Case> {};

// x264 writes its settings into the stream: its own 3/2 rule over the job's threads, not the
// machine's cores, so that the bytes are the same for the same count anywhere; the bit rate
// asked for, or else a constant quality. Whatever the source's pixels, the result has the 4:2:0
// every player takes.
TEST_P(X264Test, TheJobsThreadsFourTwoZeroAndTheRateControlAskedFor) {
  const X264Case& test = GetParam();
  const std::filesystem::path source = scratch / "source.mkv";
  // At 25 per second, 0.6 s of test pattern gives the 15 pictures checked below.
  RunCommand(
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=0.6 "
      "-pix_fmt " +
      std::string(test.source_pixels) + " -c:v libx264 -preset ultrafast " +
      ShellQuote(source.string()));
  ASSERT_EQ(Probe(source).First("video")->pix_fmt, test.source_pixels);
  // By x264's 3/2 rule, 3 threads give 3 × 3 / 2 = 4.5, truncated to the "threads=4" searched for.
  engine->settings.thread_count = 3;
  ASSERT_TRUE(
      VideoPass(kH264, source, {160, 120, 25.0f, test.video_bit_rate, 128000, true}).made_file());
  const ProbedFile probed = Probe(VideoTemp(kH264));
  ASSERT_EQ(probed.Count("video"), 1);
  EXPECT_EQ(probed.First("video")->codec_name, "h264");
  EXPECT_EQ(probed.First("video")->pix_fmt, "yuv420p");
  EXPECT_EQ(probed.First("video")->frames, 15);
  std::ifstream file(VideoTemp(kH264), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), {}};
  EXPECT_NE(bytes.find("threads=4 lookahead_threads=1 sliced_threads=0"), std::string::npos);
  EXPECT_NE(bytes.find(test.rate_control), std::string::npos) << test.rate_control;
  EXPECT_EQ(DecodeErrors(VideoTemp(kH264)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sources, X264Test,
    ::testing::Values(X264Case{"AtABitRate", "yuv420p", 600000, " rc=abr "},
                      X264Case{"WithoutABitRate", "yuv420p", 0, " rc=crf mbtree=1 crf=23.0 "},
                      X264Case{"FourTwoTwo", "yuv422p", 600000, " rc=abr "},
                      X264Case{"TenBit", "yuv420p10le", 600000, " rc=abr "}),
    [](const ::testing::TestParamInfo<X264Case>& info) { return std::string(info.param.name); });

}  // namespace
