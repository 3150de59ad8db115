#include "engine/job_runner.h"

#include <fstream>

#include "engine/engine_fixture.h"

namespace {

class JobRunnerTest : public EngineTest {
 protected:
  void ChooseAvi() {
    settings().video_codec_choice = 12;
    settings().audio_codec_choice = 2;
    settings().target_choice = 0;
    settings().aspect_choice = 2;
  }
  void ExpectReleased() {
    EXPECT_TRUE(session().input_files.empty());
    EXPECT_TRUE(session().input_ts_offsets.empty());
    EXPECT_TRUE(session().output_files.empty());
    EXPECT_FALSE(status.clock_running);
    EXPECT_FALSE(status.monitor_running);
  }
};

TEST_F(JobRunnerTest, SetupJobSetsTheRequestAndTheModeFlags) {
  struct Case {
    int32_t mode;
    bool video_copy;
    bool audio_copy;
  };
  for (const Case& c : {Case{kModeEncodeBoth, false, false}, Case{kModeCopyAudio, false, true},
                        Case{kModeCopyVideo, true, false}, Case{kModeCopyBoth, true, true}}) {
    SetupJob(*engine, 720, c.mode, 576, 25.0f, 6000000, 192000, 1, 2);
    EXPECT_EQ(settings().video_copy, c.video_copy);
    EXPECT_EQ(settings().audio_copy, c.audio_copy);
  }
  EXPECT_EQ(settings().req_width, 720);
  EXPECT_EQ(settings().req_height, 576);
  EXPECT_EQ(settings().req_sample_rate, 44100);
  EXPECT_EQ(settings().req_channels, 2);
  EXPECT_TRUE(settings().drop_video);
  EXPECT_FALSE(settings().drop_audio);  // only the value 1 drops
}

TEST_F(JobRunnerTest, AJobRunsAndReleasesEverything) {
  ChooseAvi();
  status.abort_job = true;  // a Cancel pressed while no job ran
  SetupJob(*engine, 640, kModeEncodeBoth, 480, 25.0f, 1800000, 128000, 0, 1);
  EXPECT_EQ(RunJob(*engine, ClipPath("avchd.mts"), "", scratch / "video.avi"), kJobRan);
  ExpectReleased();
  EXPECT_FALSE(status.abort_job);
  EXPECT_EQ(status.input_size,
            static_cast<int64_t>(std::filesystem::file_size(ClipPath("avchd.mts"))));
  EXPECT_EQ(settings().width, 640);
  EXPECT_EQ(settings().audio_bit_rate, 128000);
  EXPECT_TRUE(messages.empty());
}

TEST_F(JobRunnerTest, ARateOutsideTheTableKeepsTheInputRate) {
  ChooseAvi();
  SetupJob(*engine, 640, kModeEncodeBoth, 480, 50.0f, 1800000, 128000, 0, 1);
  EXPECT_EQ(RunJob(*engine, ClipPath("interlaced.m2ts"), "", scratch / "video.avi"), kJobRan);
  EXPECT_EQ(av_cmp_q(settings().frame_rate, AVRational{30000, 1001}), 0);
}

TEST_F(JobRunnerTest, AMissingInputGivesTwoQuietlyAndLeavesNoFile) {
  ChooseAvi();
  SetupJob(*engine, 640, kModeEncodeBoth, 480, 25.0f, 1800000, 128000, 0, 1);
  EXPECT_EQ(RunJob(*engine, ClipPath("no_such_clip.mts"), "", scratch / "video.avi"), kJobNoInput);
  ExpectReleased();
  EXPECT_EQ(status.input_size, 0);
  EXPECT_FALSE(std::filesystem::exists(scratch / "video.avi"));
  EXPECT_TRUE(messages.empty());
}

TEST_F(JobRunnerTest, WhenTheFirstInputIsMissingTheSecondRunsAlone) {
  ChooseAvi();
  SetupJob(*engine, 640, kModeEncodeBoth, 480, 25.0f, 1800000, 128000, 0, 1);
  EXPECT_EQ(
      RunJob(*engine, ClipPath("no_such_clip.mts"), ClipPath("avchd.mts"), scratch / "video.avi"),
      kJobRan);
  EXPECT_EQ(status.input_size, 0);
  ExpectReleased();
}

TEST_F(JobRunnerTest, NoUsableOutputGivesOne) {
  ChooseAvi();
  SetupJob(*engine, 640, kModeEncodeBoth, 480, 25.0f, 1800000, 128000, 0, 1);
  EXPECT_EQ(RunJob(*engine, ClipPath("avchd.mts"), "", scratch / "clip.unknownextension"),
            kJobNoOutput);
  ExpectReleased();

  const std::filesystem::path existing = scratch / "taken.avi";
  std::ofstream(existing) << "precious";
  EXPECT_EQ(RunJob(*engine, ClipPath("avchd.mts"), "", existing), kJobNoOutput);
  EXPECT_EQ(std::filesystem::file_size(existing), 8u);
  // Both missing: the output decides.
  EXPECT_EQ(RunJob(*engine, ClipPath("no_such_clip.mts"), "", scratch / "x.unknownextension"),
            kJobNoOutput);
  ExpectReleased();
}

}  // namespace
