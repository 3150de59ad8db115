/*
 * Checks the engine where the plain path ends: the clock rule that drops or repeats pictures, the
 * test for time-stamp jumps, a pass cancelled part way, recordings that are joined, change picture
 * size or change rate, a stream copy that starts mid-group, encoders that fail to open or are
 * missing, and broken inputs. The fixture tests run only the picture pass, through ThreePassTest's
 * VideoPass with the request the worker builds. They then probe the temporary video file, and read
 * the shared status and messages for what the engine reported.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/three_passes.h"
#include "engine/run/transcode_loop.h"
#include "engine/picture/video_output.h"

namespace {

// One call of VideoSendCount: the encoder's time base in seconds, the stream's next index before
// the call, the picture's time in seconds, the rate mode, and the expected send count and index
// afterwards.
struct SyncCase {
  double time_base;
  int64_t next_frame_index;
  double input_time;
  bool variable_frame_rate;
  int send_count;
  int64_t next_frame_index_after;
};

TEST(VideoSyncTest, PicturesAreDroppedOrRepeatedToKeepTheOutputClock) {
  CodecContextPtr encoder(avcodec_alloc_context3(nullptr));
  OutputStream stream;
  stream.encoder = encoder.get();
  for (const SyncCase& c : {
           // The input time over the time base gives the picture's place in frames. For example,
           // 0.35 / 0.04 = 8.75 against index 10 is 1.25 ahead, and 0.41 / 0.04 = 10.25 against 8
           // is 2.25 behind. The expected index moves only in the fine time base case (to 456, the
           // floor of 456.7) and in the variable-rate case 2.8 behind (to 9, the floor of 9.8).
           SyncCase{0.04, 10, 0.35, false, 0, 10},     // 1.25 frames ahead: dropped
           SyncCase{0.04, 8, 0.41, false, 2, 8},       // 2.25 behind: sent twice
           SyncCase{0.04, 8, 0.396, false, 1, 8},      // 1.9 behind: floor, not rounding
           SyncCase{0.04, 8, 0.36, false, 1, 8},       // within a frame
           SyncCase{0.001, 3, 0.4567, false, 1, 456},  // fine time base follows the input
           SyncCase{0.04, 7, 0.392, true, 1, 9},       // variable rate, 2.8 behind: jump
           SyncCase{0.04, 10, 0.372, true, 0, 10},     // variable rate, 0.7 ahead: dropped
           SyncCase{0.04, 10, 0.384, true, 1, 10},     // variable rate, 0.4 ahead: kept
       }) {
    // With a limit of 100000, av_d2q gives the exact 1/25 and 1/1000 for these time bases.
    encoder->time_base = av_d2q(c.time_base, 100000);
    stream.next_frame_index = c.next_frame_index;
    EXPECT_EQ(VideoSendCount(stream, c.input_time, c.variable_frame_rate), c.send_count)
        << c.input_time;
    EXPECT_EQ(stream.next_frame_index, c.next_frame_index_after) << c.input_time;
  }
}

// Times are in AV_TIME_BASE units, microseconds. In each nonzero case the result is the new time
// minus the predicted one, for example 30 s - 10 s = 20 s.
TEST(TimeStampJumpTest, OnlyBigJumpsAndStepsBackAreTakenOut) {
  const int64_t second = AV_TIME_BASE;
  // predicted 10 s, current 9.96 s
  EXPECT_EQ(TimeStampJump(30 * second, 10 * second, 9960000), 20 * second);
  // A jump of 5 s forward is too small to be taken out.
  EXPECT_EQ(TimeStampJump(15 * second, 10 * second, 9960000), 0);
  // The boundary of a step back: 2 µs under the current 9.96 s counts, 1 µs under does not.
  EXPECT_EQ(TimeStampJump(9959998, 10 * second, 9960000), 9959998 - 10 * second);
  EXPECT_EQ(TimeStampJump(9959999, 10 * second, 9960000), 0);
  EXPECT_EQ(TimeStampJump(-5 * second, 10 * second, 9960000), -15 * second);
}

class TranscodeEdgeTest : public ThreePassTest {};

TEST_F(TranscodeEdgeTest, CancelInTheMiddleGivesACompleteShorterFile) {
  std::atomic<bool> done{false};
  // The thread aborts once 25 pictures are decoded. Setting done stops it from spinning if the
  // pass ends first, so that join returns.
  std::thread canceller([&] {
    while (!done && status.decoded_frames.load() < 25) std::this_thread::yield();
    status.abort_job = true;
  });
  EXPECT_TRUE(VideoPass(kAvi, ClipPath("avchd.mts")).made_file());
  done = true;
  canceller.join();
  const ProbedFile video = Probe(VideoTemp(kAvi));
  ASSERT_EQ(video.Count("video"), 1);
  // The pass still ends with a closed file that decodes cleanly, holding only what was written
  // before the abort.
  EXPECT_GT(video.duration, 0.5);
  EXPECT_LT(video.duration, 2.5);
  EXPECT_EQ(DecodeErrors(VideoTemp(kAvi)), "");
}

TEST_F(TranscodeEdgeTest, JoinedRecordingsConvertWithoutAGap) {
  ASSERT_TRUE(VideoPass(kMpeg1, ClipPath("joined.mts")).made_file());
  const ProbedFile video = Probe(VideoTemp(kMpeg1));
  ASSERT_EQ(video.Count("video"), 1);
  // The expectation treats joined.mts as two lengths of short_part.mts at 25 pictures a second.
  // For example, 50 pictures a part gives 4 s and 100 pictures, within 2.
  const double source_seconds = 2 * Probe(ClipPath("short_part.mts")).First("video")->frames / 25.0;
  EXPECT_NEAR(video.First("video")->frames, source_seconds * 25, 2);
  EXPECT_NEAR(video.duration, source_seconds, 0.1);
}

TEST_F(TranscodeEdgeTest, APictureSizeThatChangesPartWayIsScaledAsItComes) {
  const std::filesystem::path mixed = scratch / "mixed.mts";
  // Joining two transport streams byte for byte gives one file whose picture size changes at the
  // join.
  RunCommand("cat " + ShellQuote(ClipPath("short_part.mts").string()) + " " +
             ShellQuote(ClipPath("anamorphic.mts").string()) + " > " + ShellQuote(mixed.string()));
  ASSERT_TRUE(VideoPass(kMpeg1, mixed).made_file());
  const ProbedFile video = Probe(VideoTemp(kMpeg1));
  ASSERT_EQ(video.Count("video"), 1);
  EXPECT_EQ(video.First("video")->width, 640);
  EXPECT_GT(video.duration, 3.5);
  EXPECT_EQ(DecodeErrors(VideoTemp(kMpeg1)), "");
}

TEST_F(TranscodeEdgeTest, A2997ClipConvertedTo25DropsPictures) {
  PassChoices request;
  request.fps = 25.0f;
  ASSERT_TRUE(VideoPass(kAvi, ClipPath("interlaced.m2ts"), request).made_file());
  const ProbedFile video = Probe(VideoTemp(kAvi));
  const int64_t source_pictures = Probe(ClipPath("interlaced.m2ts")).First("video")->frames;
  ASSERT_EQ(video.Count("video"), 1);
  EXPECT_EQ(video.First("video")->r_frame_rate, "25/1");
  // Converting 29.97 to 25 keeps 25/29.97 of the pictures; 300 source pictures would give about
  // 250.
  EXPECT_NEAR(video.First("video")->frames, source_pictures * 25 / 29.97, 2);
  EXPECT_EQ(DecodeErrors(VideoTemp(kAvi)), "");
}

TEST_F(TranscodeEdgeTest, AStreamCopyStartsAtTheFirstKeyFrame) {
  // Cut the recording in the middle of a group of pictures, on a packet boundary.
  const std::filesystem::path cut = scratch / "cut.mts";
  // 3000 packets of 192 bytes, so the cut starts on a packet boundary. The assertion below
  // confirms that the first video packet lacks a key flag.
  RunCommand("tail -c " + std::to_string(192 * 3000) + " " +
             ShellQuote(ClipPath("avchd.mts").string()) + " > " + ShellQuote(cut.string()));
  const std::string first_flags =
      RunCommand("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 " +
                 ShellQuote(cut.string()) + " | head -1");
  ASSERT_EQ(first_flags.substr(0, 2), "__") << "the cut should start inside a group of pictures";

  JobRequest request;
  request.first_input = cut;
  request.output = scratch / "copy.mkv";
  request.video = {1920, 1080, 25.0f, RateChoice::kAsAsked, 4000000, AV_CODEC_ID_H264};
  request.video.copy = true;
  request.audio.drop = true;
  ASSERT_TRUE(RunJob(*engine, request).made_file());
  const std::filesystem::path& copy = request.output;
  const std::string copied_flags =
      RunCommand("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 " +
                 ShellQuote(copy.string()) + " | head -1");
  // The copy begins with a packet flagged as a key frame, so the pictures before the first key
  // frame were left out.
  EXPECT_EQ(copied_flags.substr(0, 1), "K");
}

TEST_F(TranscodeEdgeTest, AnEncoderThatFailsToOpenSaysSoOnceAndLeavesNoFile) {
  OutputFormat h263 = kAvi;
  // The request keeps 640x480, so the encoder refuses to open.
  h263.row.video_codec = AV_CODEC_ID_H263;  // five picture sizes, and 640x480 is not one of them
  EXPECT_EQ(VideoPass(h263, ClipPath("avchd.mts")).failure, JobFailure::kEncoderFailed);
  // Exactly one message is expected, so the failure is reported once.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Error while opening codec for output. maybe incorrect parameters such as bit_rate, "
            "rate, width or height");
  EXPECT_FALSE(std::filesystem::exists(VideoTemp(kAvi)));
}

TEST_F(TranscodeEdgeTest, AMissingEncoderEndsTheRunWithoutAMessage) {
  OutputFormat wmv3 = kWmv;
  wmv3.row.video_codec = AV_CODEC_ID_WMV3;  // no encoder in the library
  wmv3.row.video_tag = FourCc("WMV3");
  // Here the run fails with no message and no file, unlike the failure to open above.
  EXPECT_FALSE(VideoPass(wmv3, ClipPath("avchd.mts")).made_file());
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(std::filesystem::exists(VideoTemp(wmv3)));
}

TEST_F(TranscodeEdgeTest, ABrokenInputEndsCleanlyWithWhatCouldBeRead) {
  ASSERT_TRUE(VideoPass(kMpeg1, ClipPath("truncated.mts")).made_file());
  const ProbedFile video = Probe(VideoTemp(kMpeg1));
  ASSERT_EQ(video.Count("video"), 1);
  EXPECT_GT(video.duration, 1.0);
  EXPECT_LT(video.duration, 2.9);
  EXPECT_EQ(DecodeErrors(VideoTemp(kMpeg1)), "");

  // Neither input gives a file, and neither adds to messages.
  for (const char* name : {"not_media.mts", "empty.mts"}) {
    EXPECT_FALSE(RunJob(*engine, PicturePassRequest(kMpeg1.row, PassChoices{}.Encoding(),
                                                    ClipPath(name), scratch / "nothing.mpg"))
                     .made_file());
    EXPECT_FALSE(std::filesystem::exists(scratch / "nothing.mpg")) << name;
  }
  EXPECT_TRUE(messages.empty());
}

}  // namespace
