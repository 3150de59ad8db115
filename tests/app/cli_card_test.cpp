#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli_runner.h"
#include "support/card_writer.h"
#include "support/media_events.h"
#include "support/media_probe.h"
#include "support/movie_card_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr double kSyncTolerance = 0.010;  // seconds
constexpr int kSplitShotPictures = 75;    // card_sync.mts: 3 s at 25 pictures a second

// Three seconds split at 1 s and 2 s, the third file repeating the picture before it.
CardShot SplitShot() {
  return {ClipPath("card_sync.mts"), {1.0, 2.0}, 1, "2021-01-17T17:33:17+05:30"};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Beep time minus flash time at each join (1 s and 2 s), seconds: at the start an encoder's
// first frame can soften the beep, whether the recording was split or not.
std::vector<double> OffsetsAtJoins(const MediaEvents& events) {
  std::vector<double> offsets;
  for (double flash : events.flashes) {
    if (flash - events.first_picture < 0.5) continue;
    for (double beep : events.beeps) {
      if (std::abs(beep - flash) < 0.5) offsets.push_back(beep - flash);
    }
  }
  return offsets;
}

// The picture and the sound of `result` line up at its start, at each whole second (where the
// files were cut) and at its end as they do in the unsplit recording.
void ExpectWholeShot(const fs::path& result) {
  const ProbedFile probed = Probe(result);
  ASSERT_EQ(probed.Count("video"), 1) << result;
  ASSERT_EQ(probed.Count("audio"), 1) << result;
  const std::optional<MediaEvents> events = FindMediaEvents(result);
  ASSERT_TRUE(events);
  EXPECT_EQ(events->pictures, kSplitShotPictures) << result;
  EXPECT_NEAR(probed.First("video")->duration, 3.0, 0.05) << result;
  EXPECT_NEAR(events->first_sound, events->first_picture, kSyncTolerance) << result;
  EXPECT_NEAR(probed.First("audio")->start_time + probed.First("audio")->duration,
              probed.First("video")->start_time + probed.First("video")->duration, 0.1)
      << result;
  for (double offset : SyncOffsets(*events)) EXPECT_NEAR(offset, 0.0, kSyncTolerance) << result;
  EXPECT_EQ(OffsetsAtJoins(*events).size(), 2u) << result;
  EXPECT_EQ(DecodeErrors(result), "") << result;
}

// Where the last packet of a stream ("v" or "a") ends, in seconds; a picture whose length the
// container does not tell lasts 1/25 s.
double PacketsEnd(const fs::path& file, const char* stream) {
  const std::string packets = RunCommand(
      std::string("ffprobe -v error -select_streams ") + stream +
      " -show_entries packet=pts_time,duration_time -of csv=p=0 " + ShellQuote(file.string()));
  double end = 0;
  for (const std::string& line : Lines(packets)) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const std::string duration = line.substr(comma + 1);
    end = std::max(end, std::stod(line.substr(0, comma)) +
                            (duration.empty() || duration == "N/A" ? 0.04 : std::stod(duration)));
  }
  return end;
}

class CliCardTest : public ::testing::Test {
 protected:
  void WriteTwoShots() {
    const CardResult written =
        WriteCard(scratch_ / "card", {SplitShot(), {ClipPath("card_shot_lpcm.m2ts"), {}, -1, ""}});
    ASSERT_TRUE(written.ok) << written.error;
    card_ = written.card;
    fs::create_directories(scratch_ / "out");
  }

  CliRun Convert(const std::string& options, const std::string& folder) {
    return RunCli(scratch_, "--format mp4 --size 320x240 --fps source --output-dir out " + options +
                                " " + folder);
  }

  ScratchDir scratch_;
  WrittenCard card_;
};

TEST_F(CliCardTest, ACardGivesOneResultPerShot) {
  WriteTwoShots();
  const CliRun run = Convert("", "card");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(Lines(run.output), (std::vector<std::string>{(scratch_ / "out/00000.mp4").string(),
                                                         (scratch_ / "out/00003.mp4").string()}));
  ExpectWholeShot(scratch_ / "out/00000.mp4");
  // The split shot's picture stream carries no date: the card's playlist gives it.
  EXPECT_NE(run.errors.find("00000.mp4: recorded 2021-01-17 17:33:17+05:30"), std::string::npos)
      << run.errors;
  const auto modified =
      std::chrono::file_clock::to_sys(fs::last_write_time(scratch_ / "out/00000.mp4"));
  using namespace std::chrono;
  EXPECT_EQ(modified, sys_days{2021y / 1 / 17} + 12h + 3min + 17s);
  const ProbedFile second = Probe(scratch_ / "out/00003.mp4");
  ASSERT_EQ(second.Count("audio"), 1);
  EXPECT_NEAR(second.duration, 2.0, 0.1);
  EXPECT_TRUE(fs::is_empty(scratch_ / "tmp"));
}

TEST_F(CliCardTest, CopiedFilesOfASplitShotGiveOneResult) {
  WriteTwoShots();
  fs::create_directories(scratch_ / "copied");
  for (const CardClip& clip : card_.shots[0]) {
    fs::copy_file(clip.stream, scratch_ / "copied" / clip.stream.filename());
  }
  const CliRun run = Convert("", "copied");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(Lines(run.output), std::vector<std::string>{(scratch_ / "out/00000.mp4").string()});
  ExpectWholeShot(scratch_ / "out/00000.mp4");
}

// A camera that writes XAVC S beside AVCHD, and a scene split in a DCIM folder: every recording
// of the card converts, the XAVC S clip with its sidecar's local date.
TEST_F(CliCardTest, ACardOfMoviesBesideAvchdConvertsEveryRecording) {
  const CardResult avchd =
      WriteCard(scratch_ / "card", {{ClipPath("card_shot_lpcm.m2ts"), {}, -1, ""}});
  ASSERT_TRUE(avchd.ok) << avchd.error;
  WriteXavcCard(scratch_ / "card", {{ClipPath("movie_h264.mp4"), "2024-06-01T10:15:00+02:00"}});
  DcimScene scene;
  scene.source = ClipPath("movie_flash_beep.mp4");
  scene.part_limit = fs::file_size(scene.source) / 8;
  const SceneResult split = WriteDcimScene(scratch_ / "card", scene);
  ASSERT_TRUE(split.ok) << split.error;
  ASSERT_GT(split.files.size(), 1u);
  fs::create_directories(scratch_ / "out");

  const CliRun run = Convert("", "card");
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  const std::vector<std::string> results = Lines(run.output);
  EXPECT_EQ(results.size(), 3u) << run.output;
  for (const std::string& result : results) EXPECT_EQ(DecodeErrors(result), "") << result;
  EXPECT_NE(run.errors.find("C0001.mp4: recorded 2024-06-01 10:15:00+02:00"), std::string::npos)
      << run.errors;
  const std::optional<MediaEvents> scene_result = FindMediaEvents(scratch_ / "out/MVI_0001.mp4");
  ASSERT_TRUE(scene_result);
  EXPECT_EQ(scene_result->pictures, 100);
}

TEST_F(CliCardTest, NoJoinConvertsEachFileOnItsOwn) {
  WriteTwoShots();
  const CliRun run = Convert("--no-join", "card");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(Lines(run.output).size(), 4u) << run.output;
  EXPECT_NEAR(Probe(scratch_ / "out/00001.mp4").duration, 1.0, 0.1);
}

// A look at a card before converting it: each shot with its length, date, files and the name
// its result would get.
TEST_F(CliCardTest, ListTellsWhatACardHoldsAndConvertsNothing) {
  WriteTwoShots();
  const CliRun run = Convert("--list --name shot-time", "card");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const std::vector<std::string> lines = Lines(run.output);
  ASSERT_EQ(lines.size(), 7u) << run.output;
  EXPECT_TRUE(lines[0].ends_with("STREAM/00000.MTS")) << lines[0];
  EXPECT_EQ(lines[1],
            "  length 00:00:03, recorded 2021-01-17 17:33:17+05:30, pictures progressive");
  EXPECT_EQ(lines[2], "  joins 00000.MTS, 00001.MTS, 00002.MTS");
  EXPECT_EQ(lines[3], "  result " + (scratch_ / "out/2021-01-17 17-33-17.mp4").string());
  EXPECT_TRUE(lines[4].ends_with("STREAM/00003.MTS")) << lines[4];
  EXPECT_EQ(lines[5], "  length 00:00:02, recorded (no date), pictures progressive");
  EXPECT_EQ(lines[6], "  result " + (scratch_ / "out/00003.mp4").string());
  EXPECT_TRUE(fs::is_empty(scratch_ / "out"));
  EXPECT_TRUE(fs::is_empty(scratch_ / "tmp"));
}

TEST_F(CliCardTest, AFolderWithoutRecordingsFails) {
  fs::create_directories(scratch_ / "empty");
  fs::create_directories(scratch_ / "out");
  const CliRun run = Convert("", "empty");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.errors.find("no recording in this folder"), std::string::npos) << run.errors;
}

// A playlist whose first two play items name each other's files (their times kept): the files
// are joined by their own times instead, into the whole shot, and the user is told.
TEST_F(CliCardTest, APlaylistThatDisagreesWithItsFilesLosesNoPicture) {
  WriteTwoShots();
  std::vector<PlayItemFields> items = ReadPlayItemFields(card_.playlists[0]);
  ASSERT_EQ(items.size(), 4u);
  std::swap(items[0].clip_name, items[1].clip_name);
  ASSERT_TRUE(WritePlayItemFields(card_.playlists[0], items));
  const CliRun run = Convert("", "card");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(Lines(run.output).size(), 2u) << run.output;
  ExpectWholeShot(scratch_ / "out/00000.mp4");
  EXPECT_NE(run.errors.find("play item 0's times"), std::string::npos) << run.errors;
}

// The pictures and the sound of each result end together where a file was cut short, in a
// copied format as in an encoded one; what follows the gap is a result of its own.
TEST_F(CliCardTest, ATruncatedPartEndsItsResultWhereItsPicturesEnd) {
  WriteTwoShots();
  const fs::path middle = card_.shots[0][1].stream;
  fs::resize_file(middle, fs::file_size(middle) / 2);
  for (const char* format : {"mp4", "mkv-original"}) {
    const fs::path out = scratch_ / (std::string("out_") + format);
    fs::create_directories(out);
    const CliRun run =
        RunCli(scratch_, std::string("--format ") + format + " --size 320x240 --output-dir " +
                             out.string() + " card");
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_NE(run.errors.find("play item 1's times"), std::string::npos) << run.errors;
    const std::string extension = std::string(format) == "mp4" ? ".mp4" : ".mkv";
    int pictures = 0;
    for (const char* name : {"00000", "00002"}) {
      const fs::path result = out / (name + extension);
      const ProbedFile probed = Probe(result);
      ASSERT_EQ(probed.Count("video"), 1) << result;
      ASSERT_EQ(probed.Count("audio"), 1) << result;
      const std::optional<MediaEvents> events = FindMediaEvents(result);
      ASSERT_TRUE(events) << result;
      pictures += events->pictures;
      EXPECT_NEAR(PacketsEnd(result, "a"), PacketsEnd(result, "v"), 0.1) << result;
      // A copied format keeps the sound frame the cut broke, as the file has it.
      if (extension == ".mp4") {
        EXPECT_EQ(DecodeErrors(result), "") << result;
      }
    }
    // The first second, what is left of the second (about half), and the last second.
    EXPECT_GT(pictures, 25 + 8 + 25) << format;
    EXPECT_LT(pictures, 25 + 18 + 27) << format;
  }
}

struct JoinedFormat {
  const char* format;
  const char* extension;
};

void PrintTo(const JoinedFormat& c, std::ostream* out) {
  *out << c.format;
}

class CliJoinedFormatTest : public ::testing::TestWithParam<JoinedFormat> {};

// Every format reads a split recording as one: as many pictures as the shot, the sound in step.
TEST_P(CliJoinedFormatTest, ASplitShotBecomesOneFile) {
  ScratchDir scratch;
  ASSERT_TRUE(WriteCard(scratch / "card", {SplitShot()}).ok);
  fs::create_directories(scratch / "out");
  const CliRun run = RunCli(scratch, std::string("--format ") + GetParam().format +
                                         " --size 320x240 --output-dir out card");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const fs::path result = scratch / (std::string("out/00000.") + GetParam().extension);
  const ProbedFile probed = Probe(result);
  ASSERT_EQ(probed.Count("video"), 1);
  ASSERT_EQ(probed.Count("audio"), 1);
  const std::optional<MediaEvents> events = FindMediaEvents(result);
  ASSERT_TRUE(events);
  EXPECT_EQ(events->pictures, kSplitShotPictures);
  ASSERT_TRUE(events->has_sound);
  const std::vector<double> offsets = OffsetsAtJoins(*events);
  ASSERT_EQ(offsets.size(), 2u);
  for (double offset : offsets) EXPECT_NEAR(offset, 0.0, kSyncTolerance);
  EXPECT_EQ(DecodeErrors(result), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, CliJoinedFormatTest,
                         ::testing::Values(JoinedFormat{"avi", "avi"}, JoinedFormat{"flv", "flv"},
                                           JoinedFormat{"mp4", "mp4"}, JoinedFormat{"mpg2", "mpg"},
                                           JoinedFormat{"wmv", "wmv"}, JoinedFormat{"mpg1", "mpg"},
                                           JoinedFormat{"h264", "mp4"},
                                           JoinedFormat{"mkv-original", "mkv"},
                                           JoinedFormat{"mp4-original", "mp4"},
                                           JoinedFormat{"h265", "mp4"}, JoinedFormat{"av1", "mkv"}),
                         [](const ::testing::TestParamInfo<JoinedFormat>& info) {
                           std::string name = info.param.format;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
