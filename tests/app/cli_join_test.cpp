// tovalin-cli --join: the recordings given grouped by their day or by the pauses between them,
// each group one result with a chapter a shot.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli_runner.h"
#include "support/media_events.h"
#include "support/media_probe.h"

namespace {

namespace fs = std::filesystem;

// Three shots on the 17th, out of order by name, and one on the 18th.
constexpr const char* kShots[] = {"day_evening.mts", "day_morning.mts", "day_noon.m2ts",
                                  "next_day.mts"};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int ChapterCount(const fs::path& file) {
  return static_cast<int>(Lines(RunCommand("ffprobe -v error -show_entries chapter=start_time "
                                           "-of csv=p=0 " +
                                           ShellQuote(file.string())))
                              .size());
}

class CliJoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(scratch_ / "shots");
    fs::create_directories(scratch_ / "out");
    for (const char* shot : kShots) fs::copy_file(ClipPath(shot), scratch_ / "shots" / shot);
  }

  CliRun Join(const std::string& how) {
    return RunCli(scratch_, "--format mkv-original --output-dir out --join " + how + " shots");
  }

  ScratchDir scratch_;
};

// Each day one result, named after its first shot, its shots in the order they were shot.
TEST_F(CliJoinTest, ByDayGivesOneResultADay) {
  const CliRun run = Join("day");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  std::vector<std::string> results = Lines(run.output);
  std::sort(results.begin(), results.end());
  ASSERT_EQ(results.size(), 2u) << run.output;
  EXPECT_EQ(fs::path(results[0]).filename(), "day_morning.mkv");
  EXPECT_EQ(fs::path(results[1]).filename(), "next_day.mkv");
  const auto day = FindMediaEvents(scratch_ / "out" / "day_morning.mkv");
  ASSERT_TRUE(day);
  EXPECT_EQ(day->pictures, 30 + 40 + 50);
  EXPECT_EQ(ChapterCount(scratch_ / "out" / "day_morning.mkv"), 3);
  // A day of one shot is converted as any recording is, without chapters.
  EXPECT_EQ(ChapterCount(scratch_ / "out" / "next_day.mkv"), 0);
}

// Morning and noon are 3 h 15 min apart, noon and evening over 5 h: a pause of 4 h joins the
// first two alone.
TEST_F(CliJoinTest, ByPauseBreaksWhereTheShotsAreFurtherApart) {
  const CliRun run = Join("gap=240");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  ASSERT_EQ(Lines(run.output).size(), 3u) << run.output;
  EXPECT_EQ(ChapterCount(scratch_ / "out" / "day_morning.mkv"), 2);
  EXPECT_TRUE(fs::exists(scratch_ / "out" / "day_evening.mkv"));
}

TEST_F(CliJoinTest, AnUnknownJoiningIsAUsageError) {
  const CliRun run = Join("week");
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_NE(run.errors.find("choose day or gap=MINUTES"), std::string::npos) << run.errors;
}

}  // namespace
