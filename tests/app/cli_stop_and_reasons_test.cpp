// tovalin-cli when the world around it fails: a temporary folder that is not there, stop
// signals at any point of a run, files and folders the system will not let it read,
// recordings whose packets do not start where they should.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "app/cli_runner.h"
#include "support/card_writer.h"
#include "support/media_probe.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

TEST(CliStopTest, AMissingTemporaryFolderIsToldWithoutAnAbort) {
  ScratchDir scratch;
  fs::copy_file(ClipPath("tiny.ts"), scratch / "clip.mts");
  // RunCli points TMPDIR at scratch/tmp; the setup takes the folder away.
  const CliRun run = RunCli(scratch, "--format avi --size 128x96 clip.mts", "rmdir tmp");
  EXPECT_EQ(run.exit_status, 1) << run.errors;
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.errors.find("tovalin-cli: cannot make a folder for intermediate files in " +
                            (scratch / "tmp").string() + " (TMPDIR): "),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(run.errors.find("terminate"), std::string::npos) << run.errors;
  EXPECT_FALSE(fs::exists(scratch / "clip.avi"));
}

// Whether `process` holds a file of `folder` open: it is reading the folder's files.
bool ReadsFrom(pid_t process, const fs::path& folder) {
  std::error_code error;
  for (const auto& entry :
       fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", error)) {
    std::error_code link_error;
    const fs::path target = fs::read_symlink(entry.path(), link_error);
    if (!link_error && target.parent_path() == folder) return true;
  }
  return false;
}

// Ends `process` with `signal_number` once `ready` holds; the seconds from the signal to its
// end, or a negative number when it was not ready within 20 s.
double SecondsToStop(pid_t process, int signal_number, const std::function<bool()>& ready,
                     int& status) {
  const auto give_up = Clock::now() + std::chrono::seconds(20);
  // Asked once a turn: what made it ready (a file open for a moment) may be gone at once.
  bool is_ready = ready();
  while (!is_ready && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    is_ready = ready();
  }
  if (!is_ready) {
    kill(process, SIGKILL);
    waitpid(process, &status, 0);
    return -1;
  }
  const auto sent = Clock::now();
  kill(process, signal_number);
  waitpid(process, &status, 0);
  return std::chrono::duration<double>(Clock::now() - sent).count();
}

// Whether `process` runs another program than this test: it has been through exec.
bool Started(pid_t process) {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/" + std::to_string(process) + "/exe", error);
  return !error && program != fs::read_symlink("/proc/self/exe", error);
}

// A signal while the program's libraries load (the first tenth of a second or more) cancels
// like any other, rather than ending the program by the default action. The recording takes
// longer than the latest signal to convert: a tiny one is done within 60 ms.
TEST(CliStopTest, AStopSignalAsTheProgramStartsCancels) {
  for (const int after_ms : {10, 30, 60}) {
    ScratchDir scratch;
    fs::copy_file(ClipPath("avchd.mts"), scratch / "clip.mts");
    const pid_t child = StartCli(scratch, {"--format", "avi", "--size", "128x96", "clip.mts"});
    int status = 0;
    const double seconds = SecondsToStop(
        child, SIGINT,
        [&] {
          if (!Started(child)) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
          return true;
        },
        status);
    ASSERT_GE(seconds, 0) << "the program did not start";
    ASSERT_TRUE(WIFEXITED(status)) << after_ms << " ms: ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << after_ms << " ms";
    EXPECT_FALSE(fs::exists(scratch / "clip.avi")) << after_ms << " ms";
    EXPECT_TRUE(fs::is_empty(scratch / "tmp")) << after_ms << " ms";
  }
}

// 5,000 files of 4 KB that neither are recordings nor look like anything else the libraries
// know (no byte is the sync byte): each is probed in full, and reading them all takes several
// seconds.
void WriteLargeFolder(const fs::path& folder) {
  fs::create_directories(folder);
  uint32_t noise = 12345;
  std::string bytes(4096, '\0');
  for (int file = 0; file < 5000; ++file) {
    for (char& byte : bytes) {
      noise = noise * 1664525 + 1013904223;
      byte = static_cast<char>(noise >> 24 == 0x47 ? 0 : noise >> 24);
    }
    std::ofstream(folder / ("clip" + std::to_string(file) + ".mts"), std::ios::binary) << bytes;
  }
}

struct FolderStopCase {
  const char* name;
  int second_signal;  // 0: none
  int exit_status;
};

class CliFolderStopTest : public ::testing::TestWithParam<FolderStopCase> {};

// Ctrl-C must not wait for the folder's reading to end; a second stop signal (sent as another
// kind: two of one kind sent together arrive as one) stops at once.
TEST_P(CliFolderStopTest, AStopSignalWhileALargeFolderIsReadEndsTheRunAtOnce) {
  const FolderStopCase& c = GetParam();
  ScratchDir scratch;
  const fs::path folder = scratch / "many";
  WriteLargeFolder(folder);
  const pid_t child = StartCli(scratch, {"--format", "avi", "many"});
  int status = 0;
  const double seconds = SecondsToStop(
      child, SIGINT,
      [&] {
        if (!ReadsFrom(child, folder)) return false;
        if (c.second_signal) kill(child, c.second_signal);
        return true;
      },
      status);
  ASSERT_GE(seconds, 0) << "the folder's reading was not seen";
  std::cout << "stopped " << seconds << " s after the signal\n";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), c.exit_status);
  // The run stops within half a second; the bound leaves room for a busy machine.
  EXPECT_LT(seconds, 1.5);
  EXPECT_TRUE(fs::is_empty(scratch / "tmp"));
}

INSTANTIATE_TEST_SUITE_P(Signals, CliFolderStopTest,
                         ::testing::Values(FolderStopCase{"ctrl_c", 0, 1},
                                           FolderStopCase{"ctrl_c_and_a_kill", SIGTERM, 130}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two stop signals in a row during a conversion stop the run without waiting for the
// cancelled conversion to end, and still leave nothing behind.
TEST(CliStopTest, ASecondStopSignalDuringAConversionStopsAtOnce) {
  ScratchDir scratch;
  fs::create_directories(scratch / "out");
  fs::copy_file(ClipPath("long.mts"), scratch / "clip.mts");
  const pid_t child = StartCli(scratch, {"--format", "mp4", "--output-dir", "out", "clip.mts"});
  int status = 0;
  // Signals of one kind sent together arrive as one: a different second one is sure to count.
  const double seconds = SecondsToStop(
      child, SIGINT,
      [&] {
        if (fs::is_empty(scratch / "tmp")) return false;
        kill(child, SIGTERM);
        return true;
      },
      status);
  ASSERT_GE(seconds, 0) << "the conversion did not start";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_TRUE(fs::is_empty(scratch / "out"));
  EXPECT_TRUE(fs::is_empty(scratch / "tmp"));
}

// The test runs as root, for whom permissions do not stop a read; without the capabilities
// that let it past them it is refused as anyone else would be.
constexpr char kWithoutOverride[] = "setpriv --bounding-set=-dac_override,-dac_read_search";

// Whether a locked file refuses a reader here, run through `wrap`.
bool PermissionsHold(const ScratchDir& scratch, const std::string& wrap) {
  const fs::path probe = scratch / "probe";
  std::ofstream(probe) << "x";
  fs::permissions(probe, fs::perms::none);
  const bool held = RunCommand(wrap + " cat " + ShellQuote(probe.string()) +
                               " 2>/dev/null || echo held") == "held\n";
  fs::remove(probe);
  return held;
}

// A folder chain below `scratch` whose path, from `scratch`, is longer than the system takes
// (PATH_MAX, 4096), made one folder at a time from the one before, with a recording at its
// end; gives that path, relative.
std::string TooLongFolder(const ScratchDir& scratch) {
  const std::string name(200, 'd');
  std::string path;
  int folder = open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY);
  for (int depth = 0; depth < 22 && folder >= 0; ++depth) {
    path += (depth ? "/" : "") + name;
    mkdirat(folder, name.c_str(), 0700);
    const int inner = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(folder);
    folder = inner;
  }
  EXPECT_GE(folder, 0);
  std::ifstream clip(ClipPath("tiny.ts"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(clip)), {});
  const int file = openat(folder, "deep.mts", O_WRONLY | O_CREAT, 0600);
  EXPECT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(file);
  close(folder);
  return path;
}

// The library's remove_all cannot reach below PATH_MAX; rm walks folder by folder.
class DeepScratchDir : public ScratchDir {
 public:
  ~DeepScratchDir() { RunCommand("rm -rf " + ShellQuote(path().string()) + "/*"); }
};

struct ReasonCase {
  const char* name;
  bool needs_permissions;
  // Lays out what is refused in the scratch folder; gives the arguments.
  std::function<std::string(const ScratchDir&)> lay_out;
  const char* told;
};

class CliReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(CliReasonTest, SaysWhatIsWrong) {
  const ReasonCase& c = GetParam();
  DeepScratchDir scratch;
  const std::string wrap = c.needs_permissions && geteuid() == 0 ? kWithoutOverride : "";
  if (c.needs_permissions && !PermissionsHold(scratch, wrap)) {
    GTEST_SKIP() << "permissions do not hold here, even without root's override";
  }
  const std::string arguments = c.lay_out(scratch);
  const CliRun run = RunCli(scratch, "--format avi --size 128x96 " + arguments, "", "", wrap);
  EXPECT_EQ(run.exit_status, 1) << run.errors;
  EXPECT_NE(run.errors.find(c.told), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("not a transport stream"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("is missing"), std::string::npos) << run.errors;
}

std::string LockedFile(const ScratchDir& scratch, const std::string& inside) {
  const fs::path locked = scratch.path() / inside / "locked.mts";
  fs::create_directories(locked.parent_path());
  fs::copy_file(ClipPath("tiny.ts"), locked);
  fs::permissions(locked, fs::perms::none);
  return (fs::path(inside) / "locked.mts").string();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliReasonTest,
    ::testing::Values(
        ReasonCase{"unreadable_file", true,
                   [](const ScratchDir& scratch) { return LockedFile(scratch, "."); },
                   "locked.mts: cannot be read: permission denied"},
        ReasonCase{"unreadable_file_in_a_folder", true,
                   [](const ScratchDir& scratch) {
                     LockedFile(scratch, "folder");
                     return std::string("folder");
                   },
                   "tovalin-cli: locked.mts: cannot be read: permission denied; left out"},
        ReasonCase{"path_too_long", false,
                   [](const ScratchDir& scratch) { return TooLongFolder(scratch) + "/deep.mts"; },
                   "/deep.mts: the path is too long"},
        ReasonCase{"path_too_long_in_a_folder", false,
                   [](const ScratchDir& scratch) {
                     TooLongFolder(scratch);
                     return std::string(200, 'd');
                   },
                   ": the folder cannot be read (the path is too long); its files are left out"},
        ReasonCase{"unlistable_stream_folder", true,
                   [](const ScratchDir& scratch) {
                     const CardResult written = WriteCard(
                         scratch / "card",
                         {{ClipPath("card_sync.mts"), {}, -1, "2021-01-17T17:33:17+05:30"}});
                     fs::permissions(written.card.bdmv / "STREAM", fs::perms::none);
                     return std::string(written.ok ? "card" : "card-not-written");
                   },
                   "names clip 00000, but the STREAM folder cannot be read (permission denied)"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a copy that started late, or a worn medium, leaves: junk before the first packet, and
// one packet in twenty whose sync byte (after the 4-byte time stamp) is damaged. The stock
// tool converts both; so must we, with every picture the damage spared.
std::string Damaged(const std::string& kind) {
  std::ifstream clip(ClipPath("card_sync.mts"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(clip)), {});
  if (kind == "junk") {
    std::string junk(1000, '\0');
    for (size_t at = 0; at < junk.size(); ++at) junk[at] = static_cast<char>((at * 37 + 11) % 251);
    return junk + bytes;
  }
  for (size_t at = 7 * 192 + 4; at < bytes.size(); at += 20 * 192) bytes[at] = 0;
  return bytes;
}

TEST(CliDamageTest, LeadingJunkAndScatteredSyncDamageConvert) {
  for (const char* kind : {"junk", "sync"}) {
    ScratchDir scratch;
    const std::string name = std::string(kind) + ".mts";
    std::ofstream(scratch / name, std::ios::binary) << Damaged(kind);
    const CliRun run = RunCli(scratch, "--format mp4 --size 320x240 " + name);
    ASSERT_EQ(run.exit_status, 0) << kind << ": " << run.errors;
    const fs::path result = scratch / (std::string(kind) + ".mp4");
    const ProbedFile probed = Probe(result);
    ASSERT_EQ(probed.Count("video"), 1) << kind;
    EXPECT_EQ(probed.Count("audio"), 1) << kind;
    // 75 pictures; the damaged sync bytes may take a picture's packet with them.
    EXPECT_GE(probed.First("video")->frames, 72) << kind;
    EXPECT_EQ(DecodeErrors(result), "") << kind;
  }
}

}  // namespace
