// tovalin-cli against an unlucky or hostile world: full disks, two runs at once, links
// planted at the result's name, recordings with damaged tables or timing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/cli_runner.h"
#include "support/media_probe.h"

namespace {

// A folder of its own mount lets a test fill a small file system; it needs a private mount
// namespace, which root has and a plain user may not.
bool CanMountPrivately() {
  return RunCommand(
             "unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs /mnt' 2>/dev/null && "
             "echo yes") == "yes\n";
}

std::string SmallDisk(const std::string& folder, const std::string& size) {
  return "mkdir -p " + folder + " && mount -t tmpfs -o size=" + size + " tmpfs " + folder;
}

struct FullDiskCase {
  const char* name;
  const char* full_folder;  // relative to the scratch folder
  const char* size;
  const char* told;
};

class CliFullDiskTest : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(CliFullDiskTest, FailsClearlyAndLeavesNoFile) {
  if (!CanMountPrivately()) GTEST_SKIP() << "no private mounts here";
  const FullDiskCase& c = GetParam();
  ScratchDir scratch;
  std::filesystem::copy_file(ClipPath("avchd.mts"), scratch / "clip.mts");
  std::filesystem::create_directories(scratch / "out");
  const CliRun run = RunCli(
      scratch,
      "--format mp4 --size 320x240 --video-bitrate 64 --audio-bitrate 32 --output-dir out "
      "clip.mts",
      SmallDisk(c.full_folder, c.size),
      std::string("ls -A out tmp > ") + ShellQuote((scratch / "left.txt").string()), "unshare -m");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.errors.find(c.told), std::string::npos) << run.errors;
  // The full folder is named, so that the user knows which disk to clear.
  EXPECT_NE(run.errors.find((scratch / c.full_folder).string()), std::string::npos) << run.errors;
  EXPECT_EQ(RunCommand("cat " + ShellQuote((scratch / "left.txt").string())), "out:\n\ntmp:\n");
}

// The batch's estimate fits the first two folders, so that their disks fill during the
// conversion (the intermediate files at their largest hold the AC-3 copy beside the WAV file);
// the third is refused before any work.
INSTANTIATE_TEST_SUITE_P(Folders, CliFullDiskTest,
                         ::testing::Values(FullDiskCase{"output", "out", "64k", "disk full in "},
                                           FullDiskCase{
                                               "intermediate", "tmp", "650k",
                                               "disk full in the folder for intermediate files"},
                                           FullDiskCase{"refused_before_starting", "out", "16k",
                                                        "not started: needs about"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliSafetyTest, TwoRunsIntoOneFolderKeepBothResults) {
  ScratchDir scratch;
  for (const char* folder : {"a", "b", "out", "tmp"}) {
    std::filesystem::create_directories(scratch / folder);
  }
  std::filesystem::copy_file(ClipPath("avchd.mts"), scratch / "a" / "clip.mts");
  std::filesystem::copy_file(ClipPath("anamorphic.mts"), scratch / "b" / "clip.mts");
  const std::string run = "TMPDIR=tmp " TOVALIN_CLI " --format avi --size 128x96 --output-dir out ";
  RunCommand("cd " + ShellQuote(scratch.path().string()) + " && (" + run +
             "a/clip.mts > one.txt 2>/dev/null & " + run +
             "b/clip.mts > two.txt 2>/dev/null; wait)");
  const std::string one = RunCommand("cat " + ShellQuote((scratch / "one.txt").string()));
  const std::string two = RunCommand("cat " + ShellQuote((scratch / "two.txt").string()));
  EXPECT_NE(one, two);
  const std::string both = one + two;
  for (const char* name : {"clip.avi", "clip (2).avi"}) {
    const std::filesystem::path result = scratch / "out" / name;
    EXPECT_NE(both.find(result.string() + "\n"), std::string::npos) << both;
    EXPECT_EQ(Probe(result).Count("video"), 1);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch / "out"), {}), 2);
}

TEST(CliSafetyTest, ALinkPlantedAtTheResultsNameIsNotFollowed) {
  ScratchDir scratch;
  std::filesystem::create_directories(scratch / "out");
  std::filesystem::copy_file(ClipPath("avchd.mts"), scratch / "clip.mts");
  std::filesystem::create_symlink(scratch / "victim.avi", scratch / "out" / "clip.avi");
  const CliRun run = RunCli(scratch, "--format avi --size 128x96 --output-dir out clip.mts");
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.output, (scratch / "out" / "clip (2).avi").string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(scratch / "victim.avi"));
  EXPECT_TRUE(std::filesystem::is_symlink(scratch / "out" / "clip.avi"));
}

TEST(CliSafetyTest, RecordingsWithoutAPictureFailWhileTheNextConverts) {
  ScratchDir scratch;
  std::filesystem::copy_file(ClipPath("tables_only.mts"), scratch / "tables.mts");
  std::filesystem::copy_file(ClipPath("anamorphic.mts"), scratch / "good.mts");
  const CliRun run = RunCli(scratch, "--format avi --size 128x96 tables.mts good.mts");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.errors.find("tables.mts: "), std::string::npos) << run.errors;
  EXPECT_EQ(run.output, (scratch / "good.avi").string() + "\n");
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "tmp"));
}

// The damaged timing claims 2 s between pictures; the time stamps say 40 ms.
TEST(CliSafetyTest, ADamagedTimingFieldDoesNotBlowUpTheResult) {
  ScratchDir scratch;
  std::filesystem::copy_file(ClipPath("bad_timing.mts"), scratch / "clip.mts");
  const CliRun run = RunCli(scratch, "--format mp4 --size 320x240 clip.mts");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const ProbedFile result = Probe(scratch / "clip.mp4");
  EXPECT_NEAR(result.duration, 3.0, 0.2);
  ASSERT_EQ(result.Count("video"), 1);
  EXPECT_NEAR(result.First("video")->frames, 75, 2);
}

// The window keeps what a cancelled final pass wrote; a stopped command leaves nothing.
TEST(CliSafetyTest, ACtrlCDuringTheFinalPassRemovesTheFileInTheMaking) {
  ScratchDir scratch;
  std::filesystem::create_directories(scratch / "out");
  std::filesystem::copy_file(ClipPath("long.mts"), scratch / "clip.mts");
  const pid_t child =
      StartCli(scratch, {"--format", "avi", "--size", "128x96", "--output-dir", "out", "clip.mts"});
  // The final pass is the one that writes into the output folder, under a hidden name until
  // the result is whole; it takes a few tens of milliseconds, so it is watched closely.
  const auto final_pass_started = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(scratch / "out")) {
      const std::filesystem::path& name = entry.path();
      if (name.filename().string().front() == '.' && name.extension() == ".avi") return true;
    }
    return false;
  };
  for (int waited = 0; waited < 30000 && !final_pass_started(); ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(final_pass_started());
  kill(child, SIGINT);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "out"));
  EXPECT_TRUE(std::filesystem::is_empty(scratch / "tmp"));
}

}  // namespace

// A line break in a file name must not let one result pass for two lines of output.
TEST(CliSafetyTest, APathWithALineBreakIsQuotedOrEndsInANul) {
  ScratchDir scratch;
  const std::string name = "two\nlines";
  std::filesystem::copy_file(ClipPath("tiny.ts"), scratch / (name + ".ts"));
  const std::string folder = scratch.path().string();

  const CliRun quoted = RunCli(scratch, "--format avi --size 128x96 " + ShellQuote(name + ".ts"));
  EXPECT_EQ(quoted.exit_status, 0) << quoted.errors;
  EXPECT_EQ(quoted.output, "'" + folder + "/two'$'\\012''lines.avi'\n");

  std::filesystem::create_directories(scratch / "out");
  const CliRun separated = RunCli(
      scratch, "--null --format avi --size 128x96 --output-dir out " + ShellQuote(name + ".ts"));
  EXPECT_EQ(separated.exit_status, 0) << separated.errors;
  EXPECT_EQ(separated.output, folder + "/out/" + name + ".avi" + std::string(1, '\0'));
}
