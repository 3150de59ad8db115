// A day's shots joined into one result in every format, as a user would check it: every
// picture of every shot, a clean decode, each shot's flash and beep in step where it starts
// after the one before, and a chapter at each shot's first picture where the container keeps
// chapters.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <sstream>

#include "batch/wav_joining.h"
#include "batch/worker_fixture.h"
#include "support/media_events.h"

namespace {

namespace fs = std::filesystem;

constexpr double kPictureTime = 0.04;  // the shots are 25 pictures a second
// Each shot flashes and beeps this long after its first picture.
constexpr double kFlashAfterStart = 0.4;

struct DayShot {
  const char* clip;
  double seconds;
  const char* chapter_title;
};

// Of different lengths, the second with LPCM sound as Blu-ray keeps it.
constexpr DayShot kDay[] = {
    {"day_morning.mts", 1.2, "2021-01-17 09:05:00"},
    {"day_noon.m2ts", 1.6, "2021-01-17 12:20:30"},
    {"day_evening.mts", 2.0, "2021-01-17 17:33:17"},
};

struct Chapter {
  double start = 0;
  std::string title;
};

// The chapters as ffprobe lists them.
std::vector<Chapter> ProbeChapters(const fs::path& file) {
  std::istringstream lines(
      RunCommand("ffprobe -v error -show_entries chapter=start_time:chapter_tags=title -of "
                 "csv=p=0 " +
                 ShellQuote(file.string())));
  std::vector<Chapter> chapters;
  for (std::string line; std::getline(lines, line);) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    chapters.push_back({std::stod(line.substr(0, comma)), line.substr(comma + 1)});
  }
  return chapters;
}

std::string NameOf(std::string text) {
  for (char& c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return text;
}

class ShotJoiningTest : public WorkerTest {
 protected:
  // Queues the shots as one row, the first's, that joins the others after it.
  void QueueJoined(const std::vector<std::string>& clips) {
    QueueRow row;
    for (size_t index = 0; index < clips.size(); ++index) {
      const fs::path source = scratch / clips[index];
      if (!fs::exists(source)) fs::copy_file(ClipPath(clips[index]), source);
      if (index == 0) {
        row.source = source;
        row.title = source.filename().string();
      } else {
        row.joined_shots.push_back({source, {}, {}});
      }
    }
    queue.Add(row);
  }

  fs::path Convert(std::string_view format) {
    UseFormat(format);
    UseSize("Same as recording");
    choices.speed = EncoderSpeed::kFastest;
    outcomes = RunBatch();
    if (outcomes.size() != 1 || !outcomes[0].converted) return {};
    return outcomes[0].output;
  }

  std::vector<RowOutcome> outcomes;
};

class DayJoinedIntoOneResult : public ShotJoiningTest,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(DayJoinedIntoOneResult, EveryShotFollowsInStepWithItsChapter) {
  QueueJoined({kDay[0].clip, kDay[1].clip, kDay[2].clip});
  const fs::path result = Convert(GetParam());
  ASSERT_FALSE(result.empty()) << outcomes[0].failure;
  EXPECT_EQ(DecodeErrors(result), "");
  const auto events = FindMediaEvents(result);
  ASSERT_TRUE(events);
  EXPECT_EQ(events->pictures, 30 + 40 + 50);
  ASSERT_EQ(events->flashes.size(), 3u);
  double shot_start = 0;
  for (size_t shot = 0; shot < 3; ++shot) {
    EXPECT_NEAR(events->flashes[shot] - events->first_picture, shot_start + kFlashAfterStart, 0.001)
        << "shot " << shot;
    shot_start += kDay[shot].seconds;
  }
  const std::vector<double> offsets = SyncOffsets(*events);
  EXPECT_EQ(offsets.size(), 3u);
  for (double offset : offsets) EXPECT_LE(std::fabs(offset), 0.010) << offset;

  const std::vector<Chapter> chapters = ProbeChapters(result);
  if (!FindFormat(GetParam())->holds_chapters()) {
    EXPECT_TRUE(chapters.empty());
    EXPECT_NE(outcomes[0].note.find("keeps no chapters"), std::string::npos) << outcomes[0].note;
    return;
  }
  ASSERT_EQ(chapters.size(), 3u);
  shot_start = 0;
  for (size_t shot = 0; shot < 3; ++shot) {
    EXPECT_NEAR(chapters[shot].start, events->first_picture + shot_start, kPictureTime)
        << "shot " << shot;
    EXPECT_EQ(chapters[shot].title, kDay[shot].chapter_title);
    shot_start += kDay[shot].seconds;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DayJoinedIntoOneResult,
                         ::testing::Values("Avi", "FLV", "MP4", "MP4 H.264", "MPG1", "MPG2", "WMV",
                                           "MKV (original)", "MP4 (original)", "MP4 H.265",
                                           "MKV AV1"),
                         [](const auto& info) { return NameOf(info.param); });

// A shot of another size is brought to the first's where the picture is encoded; a format
// that copies the camera's picture cannot, and says which shot it could not join.
TEST_F(ShotJoiningTest, AShotOfAnotherSizeIsScaledOrRefusedByName) {
  QueueJoined({kDay[0].clip, "day_wide.mts"});
  const fs::path result = Convert("MP4 H.264");
  ASSERT_FALSE(result.empty()) << outcomes[0].failure;
  const ProbedFile probed = Probe(result);
  ASSERT_NE(probed.First("video"), nullptr);
  EXPECT_EQ(probed.First("video")->width, 320);
  EXPECT_EQ(probed.First("video")->height, 180);
  const auto events = FindMediaEvents(result);
  ASSERT_TRUE(events);
  EXPECT_EQ(events->pictures, 30 + 30);

  for (const char* original : {"MKV (original)", "MP4 (original)"}) {
    SCOPED_TRACE(original);
    queue.Clear();
    QueueJoined({kDay[0].clip, "day_wide.mts"});
    EXPECT_TRUE(Convert(original).empty());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].failure.rfind("day_wide.mts: its picture is 480x270", 0), 0u)
        << outcomes[0].failure;
    EXPECT_TRUE(TemporaryFolderEmpty());
  }
}

// A shot at 29.97 pictures a second with sound at 44.1 kHz after one at 25 and 48 kHz: it is
// converted to the first's rate, and its sound stays in step with it, as far as a picture shown
// at 25 a second can be where its 29.97 picture was: within one picture.
TEST_F(ShotJoiningTest, AShotOfAnotherRateTakesTheFirstsAndStaysInStep) {
  QueueJoined({kDay[0].clip, "day_ntsc.mts"});
  const fs::path result = Convert("MP4 H.264");
  ASSERT_FALSE(result.empty()) << outcomes[0].failure;
  EXPECT_EQ(Probe(result).First("video")->r_frame_rate, "25/1");
  const auto events = FindMediaEvents(result);
  ASSERT_TRUE(events);
  // 36 pictures of 1/29.97 s make 1.2 s: 30 at 25 a second, give or take the one at the end.
  EXPECT_NEAR(events->pictures, 30 + 30, 1);
  ASSERT_EQ(events->flashes.size(), 2u);
  EXPECT_NEAR(events->flashes[1] - events->first_picture, kDay[0].seconds + kFlashAfterStart,
              kPictureTime);
  const std::vector<double> offsets = SyncOffsets(*events);
  EXPECT_EQ(offsets.size(), 2u);
  for (double offset : offsets) EXPECT_LE(std::fabs(offset), kPictureTime) << offset;
}

}  // namespace
