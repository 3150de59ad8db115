#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>

#include "app/cli_runner.h"
#include "support/media_probe.h"

namespace {

struct FormatCase {
  const char* format;
  const char* extension;
  const char* video_codec;
  const char* audio_codec;
  int audio_rate;
};

// Lists the case by its format rather than as the bytes of the record.
void PrintTo(const FormatCase& c, std::ostream* out) {
  *out << c.format;
}

class CliFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CliFormatTest, OneClipBecomesAPlayableFile) {
  const FormatCase& c = GetParam();
  ScratchDir scratch;
  std::filesystem::copy_file(ClipPath("avchd.mts"), scratch / "00012.MTS");
  // Its sound is AC-3: every format but MPEG-2, which keeps it, passes it through the AC-3
  // step, and still standard output holds the result's path and nothing else.
  ASSERT_EQ(Probe(ClipPath("avchd.mts")).First("audio")->codec_name, "ac3");
  const CliRun run = RunCli(scratch, std::string("--format ") + c.format +
                                         " --size 352x288 --video-bitrate 1200 00012.MTS");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const std::filesystem::path output = scratch / (std::string("00012.") + c.extension);
  EXPECT_EQ(run.output, output.string() + "\n");
  const ProbedFile result = Probe(output);
  ASSERT_EQ(result.Count("video"), 1);
  ASSERT_EQ(result.Count("audio"), 1);
  EXPECT_EQ(result.First("video")->codec_name, c.video_codec);
  EXPECT_EQ(result.First("video")->width, 352);
  EXPECT_EQ(result.First("video")->height, 288);
  EXPECT_EQ(result.First("video")->pix_fmt, "yuv420p");  // what every player takes
  EXPECT_EQ(result.First("audio")->codec_name, c.audio_codec);
  EXPECT_EQ(result.First("audio")->sample_rate, c.audio_rate);
  EXPECT_NEAR(result.duration, Probe(ClipPath("avchd.mts")).duration, 0.1);
  EXPECT_EQ(DecodeErrors(output), "");
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "tmp"));
}

INSTANTIATE_TEST_SUITE_P(Formats, CliFormatTest,
                         ::testing::Values(FormatCase{"avi", "avi", "msmpeg4v2", "mp3", 44100},
                                           FormatCase{"FLV", "flv", "flv1", "mp3", 44100},
                                           FormatCase{"Mp4", "mp4", "mpeg4", "aac", 44100},
                                           FormatCase{"mpg2", "mpg", "mpeg2video", "ac3", 48000},
                                           FormatCase{"wmv", "wmv", "wmv2", "wmav2", 44100},
                                           FormatCase{"MPG1", "mpg", "mpeg1video", "mp2", 44100},
                                           FormatCase{"h264", "mp4", "h264", "aac", 44100}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           return std::string(info.param.extension) + "_" +
                                  std::to_string(info.index);
                         });

// MP4 H.264 is made for the web: a player starts on the index before the media arrive. The
// plain MP4 format keeps its index at the end, as it always did.
TEST(CliRunTest, OnlyMp4H264PutsTheIndexBeforeTheMedia) {
  ScratchDir scratch;
  std::filesystem::copy_file(ClipPath("tiny.ts"), scratch / "web.mts");
  std::filesystem::copy_file(ClipPath("tiny.ts"), scratch / "plain.mts");
  ASSERT_EQ(RunCli(scratch, "--format H264 --size 128x96 web.mts").exit_status, 0);
  ASSERT_EQ(RunCli(scratch, "--format mp4 --size 128x96 plain.mts").exit_status, 0);
  const std::vector<std::string> web = TopLevelBoxes(scratch / "web.mp4");
  const std::vector<std::string> plain = TopLevelBoxes(scratch / "plain.mp4");
  const auto position = [](const std::vector<std::string>& boxes, const char* type) {
    return std::find(boxes.begin(), boxes.end(), type) - boxes.begin();
  };
  ASSERT_LT(position(web, "mdat"), static_cast<long>(web.size()));
  EXPECT_LT(position(web, "moov"), position(web, "mdat"));
  ASSERT_LT(position(plain, "moov"), static_cast<long>(plain.size()));
  EXPECT_GT(position(plain, "moov"), position(plain, "mdat"));
  EXPECT_EQ(DecodeErrors(scratch / "web.mp4"), "");
}

// The times of the file's key pictures, seconds, and then the file's end.
std::vector<double> KeyPicturesAndEnd(const std::filesystem::path& path) {
  std::vector<double> times;
  std::istringstream lines(
      RunCommand("ffprobe -v error -select_streams v -skip_frame nokey "
                 "-show_entries frame=pts_time -of csv=p=0 " +
                 ShellQuote(path.string())));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) times.push_back(std::stod(line));
  }
  times.push_back(Probe(path).duration);
  return times;
}

double LongestStretch(const std::vector<double>& times) {
  double longest = 0;
  for (size_t at = 1; at < times.size(); ++at)
    longest = std::max(longest, times[at] - times[at - 1]);
  return longest;
}

// The web's preset keeps a key picture at least every 2 s, where a player starts and seeks; at
// the recording's size the result is as large as the recording. H.264 chosen by hand keeps the
// encoder's usual 10 s, so a 5 s clip without a cut has one key picture.
TEST(CliRunTest, TheWebsPresetHasAKeyPictureEveryTwoSecondsAtTheRecordingsSize) {
  ScratchDir scratch;
  std::filesystem::copy_file(ClipPath("flash_beep.mts"), scratch / "web.mts");
  std::filesystem::copy_file(ClipPath("flash_beep.mts"), scratch / "plain.mts");
  const CliRun web = RunCli(
      scratch,
      "--preset \"H.264 for phones and the web at the recording's size\" --threads 2 web.mts");
  ASSERT_EQ(web.exit_status, 0) << web.errors;
  const ProbedFile result = Probe(scratch / "web.mp4");
  ASSERT_EQ(result.Count("video"), 1);
  EXPECT_EQ(result.First("video")->codec_name, "h264");
  EXPECT_EQ(result.First("video")->width, 640);
  EXPECT_EQ(result.First("video")->height, 360);
  const std::vector<double> web_keys = KeyPicturesAndEnd(scratch / "web.mp4");
  EXPECT_GE(web_keys.size(), 4u);
  EXPECT_LE(LongestStretch(web_keys), 2.0 + 0.001);
  EXPECT_EQ(DecodeErrors(scratch / "web.mp4"), "");

  ASSERT_EQ(RunCli(scratch, "--format h264 --size 320x240 --threads 2 plain.mts").exit_status, 0);
  EXPECT_GT(LongestStretch(KeyPicturesAndEnd(scratch / "plain.mp4")), 4.0);
}

TEST(CliRunTest, UsageErrorsExitWithTwo) {
  ScratchDir scratch;
  const CliRun run = RunCli(scratch, "--format mkv clip.mts");
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_NE(run.errors.find("unknown format 'mkv'"), std::string::npos) << run.errors;
  EXPECT_EQ(RunCli(scratch, "").exit_status, 2);
  const CliRun help = RunCli(scratch, "--help");
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.output.find("Usage: tovalin-cli"), std::string::npos);
}

TEST(CliRunTest, UnreadableAndBrokenSourcesFailClearlyWhileTheRestConverts) {
  ScratchDir scratch;
  std::filesystem::copy_file(ClipPath("anamorphic.mts"), scratch / "good.mts");
  std::filesystem::copy_file(ClipPath("not_media.mts"), scratch / "notes.mts");
  const CliRun run = RunCli(scratch, "--format avi --size 128x96 missing.mts notes.mts good.mts");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.errors.find("missing.mts: no such file"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("notes.mts: not an AVCHD/transport-stream recording"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(run.output, (scratch / "good.avi").string() + "\n");
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "tmp"));
}

TEST(CliRunTest, EachDatedResultIsFollowedByItsRecordingDateOnStandardError) {
  ScratchDir scratch;
  std::filesystem::copy_file(ClipPath("dated.mts"), scratch / "dated.mts");
  std::filesystem::copy_file(ClipPath("undated.mts"), scratch / "undated.mts");
  const CliRun run = RunCli(scratch, "--format mp4 --size 128x96 dated.mts undated.mts");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  // Standard output stays one path a line, for scripts.
  EXPECT_EQ(run.output,
            (scratch / "dated.mp4").string() + "\n" + (scratch / "undated.mp4").string() + "\n");
  const std::string dated_line =
      "tovalin-cli: " + (scratch / "dated.mp4").string() + ": recorded 2021-01-17 17:33:17+05:30\n";
  EXPECT_NE(run.errors.find(dated_line), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("undated.mp4: recorded"), std::string::npos) << run.errors;
  const auto modified =
      std::chrono::file_clock::to_sys(std::filesystem::last_write_time(scratch / "dated.mp4"));
  using namespace std::chrono;
  EXPECT_EQ(modified, sys_days{2021y / 1 / 17} + 12h + 3min + 17s);
}

// A list naming a recording elsewhere on the disk must not get that recording converted.
// MP4 keeps the place as its location; AVI, which has no such field, as a comment.
TEST(CliRunTest, TheCamerasPlaceGoesIntoTheResultsMetadata) {
  ScratchDir scratch;
  std::filesystem::copy_file(ClipPath("placed.mts"), scratch / "00001.MTS");
  struct Case {
    const char* format;
    const char* result;
    const char* tag;
    const char* value;
  };
  // MP4 keeps the numbers, which ffprobe shows with the altitude's six decimals.
  for (const Case& c :
       {Case{"mp4", "00001.mp4", "location", "-33.8568+151.2153+58.000000/"},
        Case{"avi", "00001.avi", "comment", "location -33.8568+151.2153+58.0/"},
        Case{"mp4-original", "00001 (2).mp4", "location", "-33.8568+151.2153+58.000000/"}}) {
    const CliRun run =
        RunCli(scratch, std::string("--format ") + c.format + " --size 320x240 00001.MTS");
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_NE(run.errors.find("recorded at 33.8568\u00b0 S, 151.2153\u00b0 E, 58 m"),
              std::string::npos)
        << run.errors;
    const std::string value =
        RunCommand("ffprobe -v error -show_entries format_tags=" + std::string(c.tag) +
                   " -of default=nw=1:nk=1 " + ShellQuote((scratch / c.result).string()));
    EXPECT_EQ(value, std::string(c.value) + "\n") << c.format;
  }
}

TEST(CliRunTest, PlaylistsNamedLikeRecordingsAreRefused) {
  ScratchDir scratch;
  std::filesystem::create_directories(scratch / "elsewhere");
  const std::filesystem::path clip = scratch / "elsewhere" / "00001.MTS";
  std::filesystem::copy_file(ClipPath("tiny.ts"), clip);
  std::ofstream(scratch / "x.mts") << "#EXTM3U\n#EXTINF:1,\n" << clip.string() << "\n";
  std::ofstream(scratch / "y.mts") << "ffconcat version 1.0\nfile '" << clip.string() << "'\n";
  const CliRun run = RunCli(scratch, "--format avi --size 128x96 x.mts y.mts");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.errors.find("x.mts: not an AVCHD/transport-stream recording"), std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("y.mts: not an AVCHD/transport-stream recording"), std::string::npos)
      << run.errors;
  EXPECT_EQ(run.output, "");
  EXPECT_FALSE(std::filesystem::exists(scratch / "x.avi"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "y.avi"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "elsewhere" / "00001.avi"));
}

// Both packet sizes: plain transport streams and the time-stamped packets of camcorders.
TEST(CliRunTest, TransportStreamsOfBothPacketSizesConvert) {
  ScratchDir scratch;
  std::filesystem::copy_file(ClipPath("tiny.ts"), scratch / "plain.mts");
  std::filesystem::copy_file(ClipPath("anamorphic.mts"), scratch / "camera.m2ts");
  const CliRun run = RunCli(scratch, "--format avi --size 128x96 plain.mts camera.m2ts");
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.output,
            (scratch / "plain.avi").string() + "\n" + (scratch / "camera.avi").string() + "\n");
}

// Starts tovalin-cli on three copies of a clip in `scratch`, its temporary folder inside
// scratch/tmp, and returns once the first conversion is under way.
pid_t StartLongBatch(const ScratchDir& scratch) {
  for (const char* name : {"a.mts", "b.mts", "c.mts"}) {
    std::filesystem::copy_file(ClipPath("avchd.mts"), scratch / name);
  }
  const pid_t child = StartCli(scratch, {"--format", "mp4", "a.mts", "b.mts", "c.mts"});
  for (int waited = 0; waited < 200 && std::filesystem::is_empty(scratch / "tmp"); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // Into the audio step, where the intermediate files are being written.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return child;
}

// Ctrl-C, termination, a closed terminal and Ctrl-\ all cancel the batch and clean up.
class CliStopSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(CliStopSignalTest, CancelsAndLeavesNoTemporaryFile) {
  ScratchDir scratch;
  const pid_t child = StartLongBatch(scratch);
  kill(child, GetParam());
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "tmp"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "c.mp4"));
}

INSTANTIATE_TEST_SUITE_P(Signals, CliStopSignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

TEST(CliRunTest, TheNextRunRemovesWhatAKilledRunLeft) {
  ScratchDir scratch;
  const pid_t child = StartLongBatch(scratch);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_FALSE(std::filesystem::is_empty(scratch / "tmp"));

  std::filesystem::copy_file(ClipPath("tiny.ts"), scratch / "next.mts");
  const CliRun run = RunCli(scratch, "--format avi --size 128x96 next.mts");
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "tmp"));
}

// Nobody reads the results any more: the batch still converts every file, and the exit
// status counts the results that could not be printed.
TEST(CliRunTest, AClosedStandardOutputEndsNothing) {
  for (const char* redirection : {"| head -c0", ">&-"}) {
    ScratchDir scratch;
    std::filesystem::create_directories(scratch / "tmp");
    std::filesystem::copy_file(ClipPath("tiny.ts"), scratch / "a.mts");
    std::filesystem::copy_file(ClipPath("tiny.ts"), scratch / "b.mts");
    const std::string command = "--format avi --size 128x96 a.mts b.mts";
    const bool piped = redirection[0] == '|';
    RunCommand("cd " + ShellQuote(scratch.path().string()) + " && export TMPDIR=" +
               ShellQuote((scratch / "tmp").string()) + " && { sleep 0.2; " TOVALIN_CLI " " +
               command + (piped ? "" : std::string(" ") + redirection) +
               " 2>errors.txt; echo $? >status.txt; }" + (piped ? redirection : ""));
    EXPECT_EQ(RunCommand("cat " + ShellQuote((scratch / "status.txt").string())), "0\n")
        << redirection << ": "
        << RunCommand("cat " + ShellQuote((scratch / "errors.txt").string()));
    EXPECT_TRUE(std::filesystem::exists(scratch / "a.avi")) << redirection;
    EXPECT_TRUE(std::filesystem::exists(scratch / "b.avi")) << redirection;
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "tmp")) << redirection;
  }
}

}  // namespace
