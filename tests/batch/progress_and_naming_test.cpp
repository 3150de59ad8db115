/*
 * Checks the figures the batch shows while it works, how a result is named, and how a finished
 * file is put in place. A read position over the source size becomes a percentage and then text,
 * and the frames decoded over a job's elapsed time become its frames per second. ProgressBeat
 * passes a pass's packet ticks to its listener at a limited rate. A result is first written under
 * a hidden name that carries the process id and is moved to the first free numbered name when
 * done. Hidden files left by runs that have ended are removed, and every other file is left alone.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "batch/progress_text.h"
#include "batch/result_naming.h"
#include "batch/result_placing.h"
#include "support/media_probe.h"

namespace {

TEST(ProgressPercentageTest, FollowsTheReadPositionAndReadsFullAtTheLastStretch) {
  struct Case {
    int64_t position;
    int64_t size;
    int percentage;
  };
  // Near the end the figure reads full: 995 of 1000 already gives 100, and a position past the
  // size stays at 100. A size of 0 gives 0, and 6e9 of 8e9 gives 75, which needs 64-bit
  // arithmetic.
  for (const Case& c :
       {Case{0, 1000, 0}, Case{420, 1000, 42}, Case{980, 1000, 98}, Case{995, 1000, 100},
        Case{1005, 1000, 100}, Case{500, 0, 0}, Case{6'000'000'000, 8'000'000'000, 75}}) {
    EXPECT_EQ(ProgressPercentage(c.position, c.size), c.percentage)
        << c.position << " of " << c.size;
  }
  EXPECT_EQ(PercentageText(42), "42 %");
  EXPECT_EQ(StatisticsText(57), "Statistics: 57 Fps");
}

TEST(ProgressTest, FramesPerSecondAreCountedOverTheJobsTime) {
  ConversionStatus status;
  // 250 frames over 10,000 ms gives 25 frames per second; with no elapsed time the figure is 0.
  status.decoded_frames = 250;
  status.elapsed_ms = 10'000;  // a job that ran ten seconds
  status.clock_running = false;
  EXPECT_EQ(FramesPerSecond(status), 25);
  status.elapsed_ms = 0;
  EXPECT_EQ(FramesPerSecond(status), 0);
}

// A pass ticks the beat for every packet: its listener hears the first at once and then at
// most every interval, however fast the packets come.
TEST(ProgressTest, TheBeatTellsAtMostEveryInterval) {
  ProgressBeat beat;
  int heard = 0;
  beat.Listen([&heard] { ++heard; });
  const auto start = std::chrono::steady_clock::now();
  for (int packet = 0; packet < 10000; ++packet) beat.Tick();
  const auto spent = std::chrono::steady_clock::now() - start;
  // A single call is expected only if the 10,000 ticks finished within one interval; on a slow
  // machine this check is skipped.
  if (spent < std::chrono::milliseconds(ProgressBeat::kProgressInterval)) {
    EXPECT_EQ(heard, 1);
  }
  // The sleep outlasts the interval, so the next tick must reach the listener.
  std::this_thread::sleep_for(std::chrono::milliseconds(ProgressBeat::kProgressInterval + 10));
  beat.Tick();
  EXPECT_GE(heard, 2);
  beat.Listen({});
  beat.Tick();  // no listener: nothing is called
}

TEST(OutputNamingTest, TakenNamesAreNumberedAndNothingIsOverwritten) {
  ScratchDir scratch;
  const auto touch = [](const std::filesystem::path& path) { std::ofstream(path) << "x"; };
  std::filesystem::create_directories(scratch / "dotted.folder");

  // The result takes the source's name without its extension; the uppercase ".MTS" is replaced,
  // and numbering begins at 2.
  EXPECT_EQ(FreeResultPath(scratch / "clip.MTS", "mp4"), scratch / "clip.mp4");
  touch(scratch / "clip.mp4");
  EXPECT_EQ(FreeResultPath(scratch / "clip.MTS", "mp4"), scratch / "clip (2).mp4");
  touch(scratch / "clip (2).mp4");
  EXPECT_EQ(FreeResultPath(scratch / "clip.MTS", "mp4"), scratch / "clip (3).mp4");
  // A camera's numbered name stays apart from the next clip's: never "000001.mp4".
  touch(scratch / "00000.mp4");
  EXPECT_EQ(FreeResultPath(scratch / "00000.MTS", "mp4"), scratch / "00000 (2).mp4");

  touch(scratch / "x.avi");  // a source that already has the output's extension
  EXPECT_EQ(FreeResultPath(scratch / "x.avi", "avi"), scratch / "x (2).avi");

  std::filesystem::create_directories(scratch / "taken.mpg");  // a folder counts as taken
  EXPECT_EQ(FreeResultPath(scratch / "taken.m2ts", "mpg"), scratch / "taken (2).mpg");

  // Only the file name's own dot counts; a name without one keeps all of it.
  EXPECT_EQ(FreeResultPath(scratch / "dotted.folder" / "recording", "wmv"),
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
  // clip.mp4 is taken, so the finished file goes to clip (2).mp4 and the hidden file is gone
  // afterwards.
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
  // A process id of 999999999 is taken to belong to no running process. The kept names cover this
  // run's own file, a name without the leading dot, a non-numeric id and a plain result.
  const std::string ended = ".clip.tovalin-999999999-3.avi";
  std::ofstream(scratch / ended) << "x";
  RemoveLeftoversOfEndedRuns(scratch.path());
  EXPECT_FALSE(std::filesystem::exists(scratch / ended));
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(scratch / name)) << name;
}

}  // namespace
