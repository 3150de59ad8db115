/*
 * Runs whole jobs through RunJob on the fixture's engine and checks the files, the
 * ConversionStatus and the messages they leave. Most requests come from Avi(), a 640x480 MS-MPEG-4
 * v2 picture pass with sound dropped, and tests vary only inputs, output names and metadata. The
 * tests cover isolation between jobs on one engine, and the clock and monitor being stopped after
 * every outcome. They also cover the failure codes for a missing input or an unusable or taken
 * output, and which input's size is recorded.
 */
#include "engine/job/job_runner.h"

#include <fstream>
#include <iterator>

#include "engine/engine_fixture.h"
#include "engine/job/format_table.h"
#include "engine/job/pass_requests.h"

namespace {

// The recording date as the AVI INFO list keeps it.
std::string AviDate(const std::filesystem::path& path) {
  // Returns the date tag as ffprobe reads it, with trailing newlines removed; an undated file
  // gives an empty string.
  std::string value = RunCommand(
      "ffprobe -v error -show_entries format_tags=date "
      "-of default=noprint_wrappers=1:nokey=1 " +
      ShellQuote(path.string()));
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// Reads the whole file in binary mode; a missing file gives an empty string.
std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

class JobRunnerTest : public EngineTest {
 protected:
  // An AVI picture pass at 640x480.
  JobRequest Avi(const std::filesystem::path& first_input, const std::filesystem::path& output,
                 float fps = 25.0f) {
    // Only the fields set below differ from JobRequest's defaults, so each test adds just what it
    // varies.
    JobRequest request;
    request.first_input = first_input;
    request.output = output;
    request.video = {640, 480, fps, RateChoice::kAsAsked, 1800000, AV_CODEC_ID_MSMPEG4V2};
    request.video.aspect_choice = 2;
    request.audio.bit_rate = 128000;
    request.audio.codec = AV_CODEC_ID_MP3;
    // With sound dropped, the result has no audio stream, as AJobRunsAndReleasesEverything checks.
    request.audio.drop = true;
    request.container = ContainerFactsOf(*FindFormat("Avi"));
    return request;
  }
  // Holds after every outcome, success or failure.
  void ExpectReleased() {
    EXPECT_FALSE(status.clock_running);
    EXPECT_FALSE(status.monitor_running);
  }
};

// Each job has a request of its own: the date of one result is not written into the next.
TEST_F(JobRunnerTest, NothingOfARequestCarriesOverIntoTheNextJob) {
  JobRequest dated = Avi(ClipPath("avchd.mts"), scratch / "dated.avi");
  dated.metadata.creation_time = "2021-01-17T17:33:17+05:30";
  ASSERT_TRUE(RunJob(*engine, dated).made_file());
  EXPECT_EQ(AviDate(scratch / "dated.avi"), "2021-01-17T17:33:17+05:30");
  // This request is built fresh with no metadata, so an empty date shows the engine kept nothing
  // of the previous job's date.
  ASSERT_TRUE(RunJob(*engine, Avi(ClipPath("avchd.mts"), scratch / "undated.avi")).made_file());
  EXPECT_EQ(AviDate(scratch / "undated.avi"), "");
}

// Nor anything an earlier job worked out, or wrote into the option store: after a DVD's
// picture pass at another size and rate, and a sound pass, a job gives the bytes it gives on
// an engine of its own.
TEST_F(JobRunnerTest, AJobGivesTheSameBytesWhateverRanBeforeIt) {
  const JobRequest avi = Avi(ClipPath("anamorphic.mts"), scratch / "alone.avi", 12.5f);
  ASSERT_TRUE(RunJob(*engine, avi).made_file());

  // A second engine with its own status runs the DVD and sound jobs, so the first engine's result
  // is the baseline made with nothing run before.
  ConversionStatus other_status;
  const std::unique_ptr<Engine> used = InitEngine(other_status);
  EncodingChoices dvd;
  dvd.width = 720;
  dvd.height = 480;
  dvd.rate_choice = RateChoice::kSameAsRecording;
  dvd.video_bit_rate = 6000000;
  dvd.audio_bit_rate = 192000;
  ASSERT_TRUE(RunJob(*used, PicturePassRequest(*FindFormat("MPG2"), dvd,
                                               ClipPath("interlaced.m2ts"), scratch / "dvd.mpg"))
                  .made_file());
  ASSERT_TRUE(
      RunJob(*used, SoundCopyOutRequest(ClipPath("avchd.mts"), scratch / "sound.wav", false))
          .made_file());
  // Same request with only the output renamed, so any byte difference comes from state the earlier
  // jobs left in the used engine.
  JobRequest after = avi;
  after.output = scratch / "after.avi";
  ASSERT_TRUE(RunJob(*used, after).made_file());

  EXPECT_TRUE(FileBytes(scratch / "alone.avi") == FileBytes(scratch / "after.avi"));
}

TEST_F(JobRunnerTest, AJobRunsAndReleasesEverything) {
  // A stale abort flag must not cancel the new job; the test expects RunJob to clear it.
  status.abort_job = true;  // a Cancel pressed while no job ran
  EXPECT_TRUE(RunJob(*engine, Avi(ClipPath("avchd.mts"), scratch / "video.avi")).made_file());
  ExpectReleased();
  EXPECT_FALSE(status.abort_job);
  // input_size is the first input's file size in bytes.
  EXPECT_EQ(status.input_size,
            static_cast<int64_t>(std::filesystem::file_size(ClipPath("avchd.mts"))));
  const ProbedFile result = Probe(scratch / "video.avi");
  ASSERT_TRUE(result.First("video"));
  EXPECT_EQ(result.First("video")->width, 640);
  EXPECT_EQ(result.Count("audio"), 0);
  EXPECT_TRUE(messages.empty());
}

// 50 frames a second is requested, yet the result keeps the source's 30000/1001.
TEST_F(JobRunnerTest, ARateOutsideTheTableKeepsTheInputRate) {
  EXPECT_TRUE(
      RunJob(*engine, Avi(ClipPath("interlaced.m2ts"), scratch / "video.avi", 50.0f)).made_file());
  const ProbedFile result = Probe(scratch / "video.avi");
  ASSERT_TRUE(result.First("video"));
  EXPECT_EQ(result.First("video")->r_frame_rate, "30000/1001");
}

TEST_F(JobRunnerTest, AMissingInputFailsQuietlyAndLeavesNoFile) {
  EXPECT_EQ(RunJob(*engine, Avi(ClipPath("no_such_clip.mts"), scratch / "video.avi")).failure,
            JobFailure::kNoInput);
  ExpectReleased();
  // No input opened, so the size stays 0.
  EXPECT_EQ(status.input_size, 0);
  EXPECT_FALSE(std::filesystem::exists(scratch / "video.avi"));
  EXPECT_TRUE(messages.empty());
}

TEST_F(JobRunnerTest, WhenTheFirstInputIsMissingTheSecondRunsAlone) {
  JobRequest request = Avi(ClipPath("no_such_clip.mts"), scratch / "video.avi");
  request.second_input = ClipPath("avchd.mts");
  EXPECT_TRUE(RunJob(*engine, request).made_file());
  // input_size stays 0 though the second input ran: only the first input's size is recorded.
  EXPECT_EQ(status.input_size, 0);
  ExpectReleased();
}

TEST_F(JobRunnerTest, NoUsableOutputFailsAndATakenNameIsLeftAlone) {
  EXPECT_EQ(RunJob(*engine, Avi(ClipPath("avchd.mts"), scratch / "clip.unknownextension")).failure,
            JobFailure::kNoOutput);
  ExpectReleased();

  const std::filesystem::path existing = scratch / "taken.avi";
  // Writes 8 bytes, so the size check can show the existing file was neither truncated nor
  // replaced.
  std::ofstream(existing) << "precious";
  EXPECT_EQ(RunJob(*engine, Avi(ClipPath("avchd.mts"), existing)).failure,
            JobFailure::kCannotCreate);
  EXPECT_EQ(std::filesystem::file_size(existing), 8u);
  // Both missing: the output decides.
  EXPECT_EQ(
      RunJob(*engine, Avi(ClipPath("no_such_clip.mts"), scratch / "x.unknownextension")).failure,
      JobFailure::kNoOutput);
  ExpectReleased();
}

}  // namespace
