/*
 * Checks how OpenInput enters a media file into the session through the EngineTest fixture. Each
 * test opens one or more clips, then reads session().input_files and the settings() that opening
 * fills in from the streams. The expectations cover the timestamp offset taken from the
 * container's start time, picture and sound parameters, and decoder thread counts chosen from the
 * job's threads and result codec. They also cover discarding a dropped stream kind, and files that
 * cannot be opened being refused with no message. Tests that open files in a loop clear
 * input_files between rounds, so each round's size check sees only its own file.
 */
#include "engine/input/input_opening.h"

#include <cmath>

#include "engine/engine_fixture.h"

namespace {

using InputOpeningTest = EngineTest;

// Returns the first stream of the given media type in container order, and throws when none
// matches so a test fails loudly instead of reading a wrong stream.
const AVStream& StreamOfType(const InputFile& input, AVMediaType type) {
  for (unsigned i = 0; i < input.container->nb_streams; ++i) {
    if (input.container->streams[i]->codecpar->codec_type == type)
      return *input.container->streams[i];
  }
  throw std::runtime_error("no such stream");
}

TEST_F(InputOpeningTest, ACamcorderClipIsEnteredWithItsOffsetAndParameters) {
  OpenInput(ClipPath("avchd.mts"));
  ASSERT_EQ(session().input_files.size(), 1u);
  const double start_seconds = Probe(ClipPath("avchd.mts")).start_time;
  ASSERT_GT(start_seconds, 1.0);
  // The offset is in microseconds and negative, so the clip's first timestamp maps to zero: a
  // start of 1.4 s expects -1400000, within one microsecond.
  EXPECT_NEAR(session().input_files[0].ts_offset, -start_seconds * 1e6, 1.0);

  EXPECT_EQ(settings().width, 1920);
  EXPECT_EQ(settings().height, 1080);
  // Square pixels here, so the display aspect is plain width over height.
  EXPECT_FLOAT_EQ(settings().aspect_ratio, 1920.0f / 1080.0f);
  EXPECT_EQ(settings().pixel_format, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(av_cmp_q(settings().frame_rate, AVRational{25, 1}), 0);
  EXPECT_EQ(settings().channels, 6);
  EXPECT_EQ(settings().channel_layout, uint64_t{AV_CH_LAYOUT_5POINT1});
  EXPECT_EQ(settings().sample_rate, 48000);
  EXPECT_EQ(settings().sample_format, AV_SAMPLE_FMT_FLTP);
  // The decoders vector is laid out like the container's streams, so its length must equal
  // nb_streams.
  ASSERT_EQ(session().input_files[0].decoders.size(),
            session().input_files[0].container->nb_streams);
}

// Pictures are decoded on a thread more than the job may use, each on a picture of its own,
// but for an H.264 result (whose encoder holds many pictures) and on one thread; sound on one.
TEST_F(InputOpeningTest, PicturesAreDecodedOnTheJobsThreadsAndOneMore) {
  struct Case {
    int32_t job_threads;
    AVCodecID result_codec;
    int picture_threads;
  };
  // Traced: 3 job threads give 4 picture threads for both MPEG-4 and H.264 results, while 1 job
  // thread gives 1, with no extra thread added.
  for (const Case& c : {Case{3, AV_CODEC_ID_MPEG4, 4}, Case{3, AV_CODEC_ID_H264, 4},
                        Case{1, AV_CODEC_ID_MPEG4, 1}}) {
    SCOPED_TRACE(c.job_threads);
    SCOPED_TRACE(avcodec_get_name(c.result_codec));
    settings().threads = c.job_threads;
    settings().request.video.codec = c.result_codec;
    OpenInput(ClipPath("avchd.mts"));
    ASSERT_EQ(session().input_files.size(), 1u);
    for (const CodecContextPtr& decoder : session().input_files[0].decoders) {
      const bool picture = decoder->codec_type == AVMEDIA_TYPE_VIDEO;
      EXPECT_EQ(decoder->thread_count, picture ? c.picture_threads : 1);
      // The threading type is only asserted when more than one thread runs.
      if (picture && c.picture_threads > 1) {
        EXPECT_EQ(decoder->thread_type, FF_THREAD_FRAME);
      }
    }
    // Clears the inputs so the next case's check for exactly one file counts only its own.
    session().input_files.clear();
  }
}

TEST_F(InputOpeningTest, AnamorphicPixelsComeFromTheDecoderWhenTheStreamHasNoRatio) {
  OpenInput(ClipPath("anamorphic.mts"));
  ASSERT_EQ(session().input_files.size(), 1u);
  EXPECT_EQ(settings().width, 1440);
  // With no ratio in the stream, the decoder's sample aspect applies: 1440 stored columns shown as
  // 4:3 give 4/3 × 1440/1080 ≈ 1.778.
  EXPECT_NEAR(settings().aspect_ratio, 4.0 / 3.0 * 1440.0 / 1080.0, 1e-5);
}

TEST_F(InputOpeningTest, ADroppedKindIsDiscardedButItsParametersAreStillTaken) {
  settings().request.video.drop = true;
  OpenInput(ClipPath("interlaced.m2ts"));
  ASSERT_EQ(session().input_files.size(), 1u);
  const InputFile& input = session().input_files[0];
  // Only the dropped kind is marked AVDISCARD_ALL; the sound stream of the same file is still
  // read.
  EXPECT_EQ(StreamOfType(input, AVMEDIA_TYPE_VIDEO).discard, AVDISCARD_ALL);
  EXPECT_NE(StreamOfType(input, AVMEDIA_TYPE_AUDIO).discard, AVDISCARD_ALL);
  // The rate and channel count still come from the file, though its pictures are discarded.
  EXPECT_EQ(av_cmp_q(settings().frame_rate, AVRational{30000, 1001}), 0);
  EXPECT_EQ(settings().channels, 2);
}

TEST_F(InputOpeningTest, AWavFileHasNoOffsetAndTheSecondInputsSoundWins) {
  OpenInput(ClipPath("video_only.avi"));
  // Resets channels so the value seen afterwards must come from the WAV file and not linger from
  // the first input.
  settings().channels = 0;
  OpenInput(ClipPath("tone.wav"));
  ASSERT_EQ(session().input_files.size(), 2u);
  // Unlike the camera clip, the WAV file yields a zero offset.
  EXPECT_EQ(session().input_files[1].ts_offset, 0);
  // The width set by the first input survives the second input's opening.
  EXPECT_EQ(settings().width, 640);
  EXPECT_EQ(settings().channels, 2);
  EXPECT_EQ(settings().sample_rate, 48000);
  EXPECT_EQ(settings().sample_format, AV_SAMPLE_FMT_S16);
}

TEST_F(InputOpeningTest, FilesThatCannotBeOpenedAreLeftOutQuietly) {
  for (const char* name : {"no_such_clip.mts", "empty.mts"}) {
    OpenInput(ClipPath(name));
    EXPECT_TRUE(session().input_files.empty()) << name;
  }
  // A folder is refused the same way, adding no input.
  OpenInput(scratch.path());  // a folder
  EXPECT_TRUE(session().input_files.empty());
  // None of the three refusals posts a message.
  EXPECT_TRUE(messages.empty());
}

TEST_F(InputOpeningTest, ANameThatLooksLikeAProtocolIsOpenedAsALocalFile) {
  // The name begins like an FFmpeg protocol prefix; a real clip is copied under it, so success
  // means it was read as a plain file in the current folder.
  const std::filesystem::path odd = scratch / "concat:x.mts";
  std::filesystem::copy_file(ClipPath("avchd.mts"), odd);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(scratch.path());
  OpenInput("concat:x.mts");
  // The working folder is restored before asserting, so a failure cannot leave later tests running
  // inside scratch.
  std::filesystem::current_path(previous);
  EXPECT_EQ(session().input_files.size(), 1u);
}

}  // namespace
