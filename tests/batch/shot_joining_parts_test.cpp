// The parts of joining shots that need no media: which shots go into one result (by their day or
// the pauses between them, in the order shot whatever order they were given in), each shot's
// sound lasting as long as its picture, and the list's rows made into one.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "batch/ac3_wav_extractor.h"
#include "batch/joined_rows.h"
#include "batch/shot_grouping.h"
#include "batch/wav_joining.h"
#include "support/media_probe.h"

namespace {

GroupedShot Shot(const char* iso_date, double seconds = 60) {
  return {ParseIsoDate(iso_date), seconds};
}

GroupedShot Undated() {
  return {std::nullopt, 60};
}

struct GroupingCase {
  const char* name;
  std::vector<GroupedShot> shots;
  ShotGrouping grouping;
  std::vector<std::vector<size_t>> groups;
};

class ShotGroupingTest : public ::testing::TestWithParam<GroupingCase> {};

TEST_P(ShotGroupingTest, GroupsInTheOrderShot) {
  EXPECT_EQ(GroupShots(GetParam().shots, GetParam().grouping), GetParam().groups);
}

const ShotGrouping kByDay{ShotGrouping::By::kDay, 0};
const ShotGrouping kByHourPause{ShotGrouping::By::kPause, 60};

INSTANTIATE_TEST_SUITE_P(
    Cases, ShotGroupingTest,
    ::testing::Values(
        // Given out of order: the days follow each other, and so do the shots of each.
        GroupingCase{"TwoDaysGivenOutOfOrder",
                     {Shot("2021-01-18T08:00:00+05:30"), Shot("2021-01-17T17:33:17+05:30"),
                      Shot("2021-01-17T09:05:00+05:30")},
                     kByDay,
                     {{2, 1}, {0}}},
        // The camera's local day, not UTC's: 04:00 in India is the evening before in UTC.
        GroupingCase{"LocalDayNotUtc",
                     {Shot("2021-01-17T23:00:00+05:30"), Shot("2021-01-18T04:00:00+05:30")},
                     kByDay,
                     {{0}, {1}}},
        // A pause is measured from the end of a shot: 59 minutes after a 2-minute shot
        // that started 61 minutes before.
        GroupingCase{"PauseFromTheShotsEnd",
                     {Shot("2021-01-17T09:00:00+00:00", 120), Shot("2021-01-17T10:01:00+00:00"),
                      Shot("2021-01-17T11:03:00+00:00")},
                     kByHourPause,
                     {{0, 1}, {2}}},
        GroupingCase{"UndatedShotsStayAlone",
                     {Undated(), Shot("2021-01-17T09:00:00+00:00"), Undated(),
                      Shot("2021-01-17T10:00:00+00:00")},
                     kByDay,
                     {{1, 3}, {0}, {2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Each shot's sound lasts as long as its picture ----

constexpr uint32_t kRate = 1000;  // a sample a millisecond keeps the cases readable

// A WAV of `count` stereo samples, each pair holding its own position plus `first`.
void WriteCountingWav(const std::filesystem::path& path, int16_t first, int count) {
  WavHeader header;
  BuildWavHeader(header, kRate, static_cast<uint32_t>(count * 4));
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.bytes.data()), header.bytes.size());
  for (int index = 0; index < count; ++index) {
    const int16_t value = static_cast<int16_t>(first + index);
    out.write(reinterpret_cast<const char*>(&value), 2);
    out.write(reinterpret_cast<const char*>(&value), 2);
  }
}

std::vector<int16_t> LeftSamples(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(44);
  std::vector<int16_t> left;
  std::array<int16_t, 2> pair{};
  while (in.read(reinterpret_cast<char*>(pair.data()), 4)) left.push_back(pair[0]);
  return left;
}

// Sound starting 3 ms before its picture loses those 3; sound starting 2 ms after gets 2 ms of
// silence first and is cut at the picture's end; a shot without sound is silence; sound
// shorter than its picture is made up with silence.
TEST(JoinShotSounds, EachShotsSoundStartsAtItsFirstPicture) {
  const ScratchDir scratch;
  WriteCountingWav(scratch / "a.wav", 100, 8);
  WriteCountingWav(scratch / "b.wav", 200, 10);
  WriteCountingWav(scratch / "d.wav", 300, 2);
  const std::vector<ShotSound> shots{{scratch / "a.wav", -3000, 4000},
                                     {scratch / "b.wav", 2000, 5000},
                                     {{}, 0, 2000},
                                     {scratch / "d.wav", 0, 3000}};
  ASSERT_TRUE(JoinShotSounds(shots, scratch / "joined.wav"));
  const std::vector<int16_t> expected{103, 104, 105, 106, 0, 0, 200, 201, 202, 0, 0, 300, 301, 0};
  EXPECT_EQ(LeftSamples(scratch / "joined.wav"), expected);
}

// Shots of fractional sample lengths: the boundaries are rounded each on its own, so 3 shots of
// 1.5 samples make 5 in all, neither 3 nor 6.
TEST(JoinShotSounds, RoundingDoesNotAddUp) {
  const ScratchDir scratch;
  WriteCountingWav(scratch / "a.wav", 1, 10);
  const std::vector<ShotSound> shots(3, ShotSound{scratch / "a.wav", 0, 1500});
  ASSERT_TRUE(JoinShotSounds(shots, scratch / "joined.wav"));
  EXPECT_EQ(LeftSamples(scratch / "joined.wav").size(), 5u);
}

// ---- Join into One ----

QueueRow ListedRow(const char* name, const char* recorded, double seconds) {
  QueueRow row;
  row.title = name;
  row.source = std::string("/card/") + name;
  row.recorded = recorded;
  row.duration_seconds = seconds;
  row.source_bytes = 1000;
  return row;
}

// The rows as selected, out of order: the earliest shot stands for them all, the others follow
// in the order shot, an undated one last; a row joined before brings its own shots along.
TEST(JoinedRow, TheEarliestShotStandsForAllInTheOrderShot) {
  QueueRow earlier_pair = ListedRow("b.mts", "2021-01-17 12:00:00+05:30", 2);
  earlier_pair.joined_shots.push_back({"/card/c.mts", {}, {}});
  earlier_pair.title = "b.mts and 1 more";
  const std::optional<QueueRow> joined =
      JoinedRow({ListedRow("undated.mts", "", 1), earlier_pair,
                 ListedRow("a.mts", "2021-01-17 09:00:00+05:30", 3)});
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->source, "/card/a.mts");
  EXPECT_EQ(joined->title, "a.mts and 3 more");
  ASSERT_EQ(joined->joined_shots.size(), 3u);
  EXPECT_EQ(joined->joined_shots[0].source, "/card/b.mts");
  EXPECT_EQ(joined->joined_shots[1].source, "/card/c.mts");
  EXPECT_EQ(joined->joined_shots[2].source, "/card/undated.mts");
  EXPECT_DOUBLE_EQ(joined->duration_seconds, 6);
  EXPECT_EQ(joined->source_bytes, 3000u);
}

TEST(JoinedRow, NeedsTwoRowsThatCanAllBeConverted) {
  EXPECT_FALSE(JoinedRow({ListedRow("a.mts", "", 1)}));
  QueueRow broken = ListedRow("b.mts", "", 1);
  broken.problem = "not a recording";
  EXPECT_FALSE(JoinedRow({ListedRow("a.mts", "", 1), broken}));
}

}  // namespace
