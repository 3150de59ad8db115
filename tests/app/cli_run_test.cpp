#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "support/media_probe.h"

namespace {

struct CliRun {
  int exit_status = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs tovalin-cli with its temporary folder inside `scratch`, so nothing it leaves is missed.
CliRun RunCli(const ScratchDir& scratch, const std::string& arguments) {
  const std::string errors_file = (scratch / "errors.txt").string();
  std::filesystem::create_directories(scratch / "tmp");
  CliRun run;
  run.output = RunCommand("cd " + ShellQuote(scratch.path().string()) + " && TMPDIR=" +
                          ShellQuote((scratch / "tmp").string()) + " " TOVALIN_CLI " " + arguments +
                          " 2>" + ShellQuote(errors_file) + "; echo \"exit $?\"");
  const size_t exit_line = run.output.rfind("exit ");
  run.exit_status = std::stoi(run.output.substr(exit_line + 5));
  run.output.erase(exit_line);
  run.errors = RunCommand("cat " + ShellQuote(errors_file));
  return run;
}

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
                                           FormatCase{"MPG1", "mpg", "mpeg1video", "mp2", 44100}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           return std::string(info.param.extension) + "_" +
                                  std::to_string(info.index);
                         });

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
  EXPECT_NE(run.errors.find("notes.mts: not a recording Tovalin can read"), std::string::npos)
      << run.errors;
  EXPECT_EQ(run.output, (scratch / "good.avi").string() + "\n");
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "tmp"));
}

TEST(CliRunTest, CtrlCCancelsAndLeavesNoTemporaryFile) {
  ScratchDir scratch;
  std::filesystem::create_directories(scratch / "tmp");
  for (const char* name : {"a.mts", "b.mts", "c.mts"}) {
    std::filesystem::copy_file(ClipPath("avchd.mts"), scratch / name);
  }
  const pid_t child = fork();
  if (child == 0) {
    setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
    if (chdir(scratch.path().c_str()) != 0) _exit(99);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    execl(TOVALIN_CLI, TOVALIN_CLI, "--format", "mp4", "a.mts", "b.mts", "c.mts",
          static_cast<char*>(nullptr));
    _exit(98);
  }
  // Wait until the first conversion is under way, then press Ctrl-C.
  for (int waited = 0; waited < 200 && std::filesystem::is_empty(scratch / "tmp"); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "tmp"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "c.mp4"));
}

}  // namespace
