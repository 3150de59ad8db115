#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "batch/memory_controls.h"
#include "batch/output_naming.h"
#include "batch/output_placing.h"
#include "batch/progress_monitor.h"
#include "support/media_probe.h"

namespace {

TEST(ProgressPercentageTest, FollowsTheReadPositionAndReadsFullAtTheLastStretch) {
  struct Case {
    int64_t position;
    int64_t size;
    int percentage;
  };
  for (const Case& c :
       {Case{0, 1000, 0}, Case{420, 1000, 42}, Case{980, 1000, 98}, Case{995, 1000, 100},
        Case{1005, 1000, 100}, Case{500, 0, 0}, Case{6'000'000'000, 8'000'000'000, 75}}) {
    EXPECT_EQ(ProgressPercentage(c.position, c.size), c.percentage)
        << c.position << " of " << c.size;
  }
  EXPECT_EQ(PercentageText(42), "42 %");
  EXPECT_EQ(StatisticsText(57), "Statistics: 57 Fps");
}

TEST(ProgressMonitorTest, ShowsPercentageAndFramesPerSecondUntilTold) {
  ConversionStatus status;
  MemoryControls controls;
  MemoryRow row;
  controls.AddRow(row);
  controls.AddRow(row);
  status.current_row = 1;
  status.input_size = 1000;
  status.read_position = 420;
  status.decoded_frames = 250;
  status.elapsed_ms = 10'000;  // a job that ran ten seconds
  status.clock_running = false;
  status.monitor_running = true;
  std::thread monitor(ProgressMonitor, std::ref(status), std::ref(controls));
  while (controls.Progress() == 0) std::this_thread::yield();
  status.monitor_running = false;
  monitor.join();
  EXPECT_EQ(controls.Progress(), 42);
  EXPECT_EQ(controls.Text(control::kPercent), "42 %");
  EXPECT_EQ(controls.RowText(1, column::kDone), "42 %");
  EXPECT_EQ(controls.RowText(0, column::kDone), "");
  EXPECT_EQ(controls.Text(control::kPhase), "Statistics: 25 Fps");
}

TEST(ProgressMonitorTest, EndsWithoutAnUpdateWhenStoppedDuringItsSleep) {
  ConversionStatus status;
  MemoryControls controls;
  status.input_size = 100;
  status.read_position = 50;
  status.monitor_running = true;
  std::thread monitor(ProgressMonitor, std::ref(status), std::ref(controls));
  status.monitor_running = false;
  monitor.join();
  EXPECT_EQ(controls.Progress(), 0);
  EXPECT_EQ(controls.Text(control::kPhase), "");
}

TEST(OutputNamingTest, TakenNamesAreNumberedAndNothingIsOverwritten) {
  ScratchDir scratch;
  const auto touch = [](const std::filesystem::path& path) { std::ofstream(path) << "x"; };
  std::filesystem::create_directories(scratch / "dotted.folder");

  EXPECT_EQ(FreeOutputPath(scratch / "clip.MTS", "mp4"), scratch / "clip.mp4");
  touch(scratch / "clip.mp4");
  EXPECT_EQ(FreeOutputPath(scratch / "clip.MTS", "mp4"), scratch / "clip (2).mp4");
  touch(scratch / "clip (2).mp4");
  EXPECT_EQ(FreeOutputPath(scratch / "clip.MTS", "mp4"), scratch / "clip (3).mp4");
  // A camera's numbered name stays apart from the next clip's: never "000001.mp4".
  touch(scratch / "00000.mp4");
  EXPECT_EQ(FreeOutputPath(scratch / "00000.MTS", "mp4"), scratch / "00000 (2).mp4");

  touch(scratch / "x.avi");  // a source that already has the output's extension
  EXPECT_EQ(FreeOutputPath(scratch / "x.avi", "avi"), scratch / "x (2).avi");

  std::filesystem::create_directories(scratch / "taken.mpg");  // a folder counts as taken
  EXPECT_EQ(FreeOutputPath(scratch / "taken.m2ts", "mpg"), scratch / "taken (2).mpg");

  // Only the file name's own dot counts; a name without one keeps all of it.
  EXPECT_EQ(FreeOutputPath(scratch / "dotted.folder" / "recording", "wmv"),
            scratch / "dotted.folder" / "recording.wmv");
}

}  // namespace

namespace {

TEST(OutputPlacingTest, AFileInTheMakingGoesToTheFirstFreeNameAndNeverOverAnother) {
  ScratchDir scratch;
  std::ofstream(scratch / "clip.mp4") << "someone else's";
  const std::filesystem::path in_making = InMakingPath(scratch / "clip.mp4");
  EXPECT_EQ(in_making.extension(), ".mp4");
  EXPECT_EQ(in_making.filename().string().front(), '.');
  std::ofstream(in_making) << "ours";
  int error = 0;
  const auto placed = PutInPlace(in_making, scratch / "clip.mts", "mp4", error);
  ASSERT_TRUE(placed) << error;
  EXPECT_EQ(*placed, scratch / "clip (2).mp4");
  EXPECT_FALSE(std::filesystem::exists(in_making));
  std::ifstream kept(scratch / "clip.mp4");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's");
}

TEST(OutputPlacingTest, OnlyFilesInTheMakingOfEndedRunsAreRemoved) {
  ScratchDir scratch;
  const std::string ours = std::to_string(getpid());
  const std::vector<std::string> kept{".clip.tovalin-" + ours + "-1.mp4", "clip.tovalin-1-1.mp4",
                                      ".clip.tovalin-x-1.mp4", "clip.mp4"};
  for (const std::string& name : kept) std::ofstream(scratch / name) << "x";
  const std::string ended = ".clip.tovalin-999999999-3.avi";
  std::ofstream(scratch / ended) << "x";
  RemoveLeftoversOfEndedRuns(scratch.path());
  EXPECT_FALSE(std::filesystem::exists(scratch / ended));
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(scratch / name)) << name;
}

}  // namespace
