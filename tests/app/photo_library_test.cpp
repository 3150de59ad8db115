// What the photo libraries read from a result: exiftool is the reader behind several of them
// (others read the same tags through FFmpeg). A library that finds a time without its offset
// takes it as UTC or as its own zone and files the clip hours off, or on another day.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include "app/cli_runner.h"
#include "support/media_probe.h"
#include "support/movie_card_writer.h"

namespace {

// The recording's clock, its offset and place, as tests/support/make_clips.sh writes them.
constexpr char kLocalTime[] = "2021:01:17 17:33:17+05:30";
constexpr double kLatitude = -33.8568;
constexpr double kLongitude = 151.2153;

// One tag as exiftool gives it to a program, the first where it is found more than once;
// "-n" gives numbers as numbers.
std::string ExifTag(const std::filesystem::path& path, const std::string& tag,
                    const std::string& options = "") {
  const std::string value = RunCommand("exiftool -s3 " + options + " -" + tag + " " +
                                       ShellQuote(path.string()) + " 2>/dev/null");
  return value.substr(0, value.find('\n'));
}

double ExifNumber(const std::filesystem::path& path, const std::string& tag,
                  const std::string& options = "") {
  return std::atof(ExifTag(path, tag, "-n " + options).c_str());
}

TEST(PhotoLibraryTest, TheTestRecordingCarriesItsDateOffsetAndPlaceAsACameraWritesThem) {
  const std::filesystem::path clip = ClipPath("placed.mts");
  // exiftool reads the camera's block from the picture stream itself, and only when its
  // entries come in the order cameras write them.
  EXPECT_EQ(ExifTag(clip, "DateTimeOriginal", "-ee"), kLocalTime);
  EXPECT_EQ(ExifTag(clip, "Make", "-ee"), "Panasonic");
  EXPECT_NEAR(ExifNumber(clip, "Composite:GPSLatitude", "-ee"), kLatitude, 1e-4);
  EXPECT_NEAR(ExifNumber(clip, "Composite:GPSLongitude", "-ee"), kLongitude, 1e-4);
  EXPECT_EQ(RunCommand("exiftool -ee " + ShellQuote(clip.string()) + " 2>&1 | grep -c -i warning"),
            "0\n");
}

struct LibraryCase {
  const char* format;
  const char* result;
  const char* time_tag;  // where a library finds the local time with its offset
  bool keeps_place;      // as GPS coordinates a map reads
};

void PrintTo(const LibraryCase& c, std::ostream* out) {
  *out << c.format;
}

class ResultMetadataTest : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(ResultMetadataTest, APhotoLibraryReadsTheLocalTimeWithItsOffsetThePlaceAndTheMake) {
  const LibraryCase& c = GetParam();
  ScratchDir scratch;
  std::filesystem::copy_file(ClipPath("placed.mts"), scratch / "00001.MTS");
  const CliRun run = RunCli(
      scratch, std::string("--format ") + c.format + " --size 320x240 --threads 1 00001.MTS");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const std::filesystem::path result = scratch / c.result;

  EXPECT_EQ(ExifTag(result, c.time_tag), kLocalTime);
  EXPECT_EQ(ExifTag(result, "Make"), "Panasonic");
  if (c.keeps_place) {
    EXPECT_NEAR(ExifNumber(result, "GPSLatitude"), kLatitude, 1e-4);
    EXPECT_NEAR(ExifNumber(result, "GPSLongitude"), kLongitude, 1e-4);
  }
  // The moment itself, in UTC, for the readers that take only the creation time.
  EXPECT_EQ(RunCommand("ffprobe -v error -show_entries format_tags=creation_time -of "
                       "default=nw=1:nk=1 " +
                       ShellQuote(result.string())),
            "2021-01-17T12:03:17.000000Z\n");
  EXPECT_EQ(DecodeErrors(result), "");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ResultMetadataTest,
    ::testing::Values(LibraryCase{"MP4", "00001.mp4", "CreationDate", true},
                      LibraryCase{"h264", "00001.mp4", "CreationDate", true},
                      LibraryCase{"mp4-original", "00001.mp4", "CreationDate", true},
                      // Matroska has no tag a map reader takes: its place is a text tag.
                      LibraryCase{"mkv-original", "00001.mkv", "DateTimeOriginal", false},
                      LibraryCase{"av1", "00001.mkv", "DateTimeOriginal", false}),
    [](const ::testing::TestParamInfo<LibraryCase>& info) {
      std::string name = info.param.format;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

// An XAVC S clip's camera is named only in its XML sidecar; the result carries it where the
// libraries read it, with the sidecar's local date.
class XavcResultTest : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(XavcResultTest, APhotoLibraryReadsTheCameraModelAndTheLocalTime) {
  const LibraryCase& c = GetParam();
  ScratchDir scratch;
  WriteXavcCard(scratch / "card",
                {{ClipPath("movie_h264.mp4"), "2024-06-03T23:59:58-05:00", "ILCE-7M4"}});
  const CliRun run = RunCli(scratch, std::string("--format ") + c.format +
                                         " --size 320x240 --threads 1 --output-dir . card");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const std::filesystem::path result = scratch / c.result;
  EXPECT_EQ(ExifTag(result, "Make"), "Sony");
  EXPECT_EQ(ExifTag(result, "Model"), "ILCE-7M4");
  EXPECT_EQ(ExifTag(result, c.time_tag), "2024:06:03 23:59:58-05:00");
  EXPECT_EQ(DecodeErrors(result), "");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, XavcResultTest,
    ::testing::Values(LibraryCase{"MP4", "C0001.mp4", "CreationDate", false},
                      LibraryCase{"mp4-original", "C0001.mp4", "CreationDate", false},
                      LibraryCase{"mkv-original", "C0001.mkv", "DateTimeOriginal", false}),
    [](const ::testing::TestParamInfo<LibraryCase>& info) {
      std::string name = info.param.format;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

// AVI, WMV, FLV and MPEG keep no offset, place or make a library reads: the sidecar does.
class SidecarTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SidecarTest, NamedByShotTimeInItsDaysFolderWithASidecarTheLibrariesRead) {
  ScratchDir scratch;
  std::filesystem::copy_file(ClipPath("placed.mts"), scratch / "00001.MTS");
  const CliRun run =
      RunCli(scratch, std::string("--format ") + GetParam() +
                          " --size 320x240 --name shot-time --folders day --sidecar 00001.MTS");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const std::filesystem::path result(run.output.substr(0, run.output.find('\n')));
  EXPECT_EQ(result.parent_path().filename(), "2021-01-17");
  EXPECT_EQ(result.stem(), "2021-01-17 17-33-17");
  const std::filesystem::path sidecar = result.string() + ".xmp";
  ASSERT_TRUE(std::filesystem::exists(sidecar)) << run.output;
  EXPECT_EQ(ExifTag(sidecar, "DateTimeOriginal"), kLocalTime);
  EXPECT_EQ(ExifTag(sidecar, "Make"), "Panasonic");
  EXPECT_NEAR(ExifNumber(sidecar, "GPSLatitude"), kLatitude, 1e-4);
  EXPECT_NEAR(ExifNumber(sidecar, "GPSLongitude"), kLongitude, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Formats, SidecarTest,
                         ::testing::Values("Avi", "FLV", "WMV", "MPG1", "MPG2"));

TEST(SidecarTest, ARecordingWithoutADateKeepsItsNameAndGetsNoSidecarNorFolder) {
  ScratchDir scratch;
  std::filesystem::copy_file(ClipPath("undated.mts"), scratch / "00002.MTS");
  const CliRun run = RunCli(scratch,
                            "--format Avi --size 320x240 --name shot-time --folders day "
                            "--sidecar 00002.MTS");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.output, (scratch / "00002.avi").string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(scratch / "00002.avi.xmp"));
}

TEST(SidecarTest, TwoShotsOfOneSecondAreNumberedAndADayThatIsAFileIsAFailure) {
  ScratchDir scratch;
  std::filesystem::create_directories(scratch / "out");
  std::filesystem::copy_file(ClipPath("placed.mts"), scratch / "00001.MTS");
  std::filesystem::copy_file(ClipPath("placed.mts"), scratch / "00002.MTS");
  const CliRun run = RunCli(scratch,
                            "--format Avi --size 320x240 --name shot-time --output-dir out "
                            "00001.MTS 00002.MTS");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_TRUE(std::filesystem::exists(scratch / "out" / "2021-01-17 17-33-17.avi"));
  EXPECT_TRUE(std::filesystem::exists(scratch / "out" / "2021-01-17 17-33-17 (2).avi"));

  std::ofstream(scratch / "out" / "2021-01-17") << "not a folder";
  const CliRun failed =
      RunCli(scratch, "--format Avi --size 320x240 --folders day --output-dir out 00001.MTS");
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_NE(failed.errors.find("2021-01-17"), std::string::npos) << failed.errors;
  EXPECT_EQ(RunCommand("ls -A " + ShellQuote((scratch / "out").string())),
            "2021-01-17\n2021-01-17 17-33-17 (2).avi\n2021-01-17 17-33-17.avi\n");
}

}  // namespace
