/*
 * Checks the per-process scratch folder the batch works in and its sweep of folders that earlier
 * runs left behind. Each test points TMPDIR at its own scratch folder, so every folder made or
 * swept lands there. A folder is expected to be named tovalin-, the process id, a dash and six
 * characters, to be open to its owner only, and to vanish with its contents once the object goes.
 * The sweep must remove only real folders of that exact shape whose process is gone and that no
 * one holds an exclusive flock on, and RemoveLeftoverFolders returns how many it removed.
 */
#include "batch/temporary_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/media_probe.h"

namespace {

// The id of a process that has ended and been reaped.
pid_t GoneProcess() {
  // The child exits at once, and waitpid reaps it: until it is reaped, its id still names a zombie
  // process.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// The name a folder of `process` is expected to carry; tests pass a six-character random part to
// match the real shape.
std::string FolderOf(pid_t process, const char* random_part) {
  return "tovalin-" + std::to_string(process) + "-" + random_part;
}

// Makes a folder holding a file, as a killed run leaves it.
std::filesystem::path Leftover(const ScratchDir& scratch, const std::string& name) {
  std::filesystem::create_directories(scratch / name);
  // A file inside means removal has to take contents too, and its survival is how the tests see
  // that a folder was kept.
  std::ofstream(scratch / name / "audio.wav") << "RIFF";
  return scratch / name;
}

class TemporaryFolderTest : public ::testing::Test {
 protected:
  // Overwrites any TMPDIR before a TemporaryFolder is made; the scratch member is already built
  // when the constructor body runs.
  TemporaryFolderTest() { setenv("TMPDIR", scratch.path().c_str(), 1); }
  ScratchDir scratch;
};

TEST_F(TemporaryFolderTest, IsNamedForItsProcessAndRemovedWithWhatItHolds) {
  std::filesystem::path made;
  {
    // Inner scope, so the destructor runs before the check below.
    const TemporaryFolder folder;
    made = folder.path();
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.parent_path(), scratch.path());
    const std::string name = made.filename().string();
    EXPECT_TRUE(name.starts_with("tovalin-" + std::to_string(getpid()) + "-")) << name;
    // Only the length of the six-character pattern is compared, since the random part differs on
    // each run.
    EXPECT_EQ(name.size(), FolderOf(getpid(), "XXXXXX").size());
    // Masking with perms::all drops the special bits, so exactly rwx for the owner and nothing for
    // group or others is required.
    EXPECT_EQ(std::filesystem::status(made).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    std::ofstream(made / "video.avi") << "partial";
  }
  EXPECT_FALSE(std::filesystem::exists(made));
}

TEST_F(TemporaryFolderTest, FoldersOfGoneProcessesAreRemovedAndNothingElse) {
  const pid_t gone = GoneProcess();
  // A reaped child's id, this test runner's parent and this process itself: only the first counts
  // as gone.
  const std::filesystem::path dead = Leftover(scratch, FolderOf(gone, "a1B2c3"));
  const std::filesystem::path alive = Leftover(scratch, FolderOf(getppid(), "a1B2c3"));
  const std::filesystem::path mine = Leftover(scratch, FolderOf(getpid(), "a1B2c3"));
  // Near misses: a non-numeric id, a random part longer than six, an empty id, an id with a
  // letter, another prefix.
  const std::vector<std::filesystem::path> not_ours = {
      Leftover(scratch, "tovalin-test-a1B2c3"),
      Leftover(scratch, "tovalin-" + std::to_string(gone) + "-toolong7"),
      Leftover(scratch, "tovalin--a1B2c3"),
      Leftover(scratch, "tovalin-12x4-a1B2c3"),
      Leftover(scratch, "other-" + std::to_string(gone) + "-a1B2c3"),
  };
  // A link of our pattern: neither it nor what it leads to is touched.
  const std::filesystem::path target = Leftover(scratch, "kept");
  const std::filesystem::path link = scratch / FolderOf(gone, "link00");
  // A link named like a leftover of a gone process.
  std::filesystem::create_directory_symlink(target, link);
  // A file of our pattern is no folder of ours.
  std::ofstream(scratch / FolderOf(gone, "file00")) << "notes";

  // Making a folder runs the sweep, so the checks below see its effect.
  const TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  EXPECT_FALSE(std::filesystem::exists(dead));
  for (const std::filesystem::path& kept : {alive, mine}) {
    EXPECT_TRUE(std::filesystem::exists(kept / "audio.wav")) << kept;
  }
  for (const std::filesystem::path& kept : not_ours) {
    EXPECT_TRUE(std::filesystem::exists(kept / "audio.wav")) << kept;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::exists(target / "audio.wav"));
  EXPECT_TRUE(std::filesystem::exists(scratch / FolderOf(gone, "file00")));
}

// A process of another PID namespace can look gone from here; its lock says it is not.
TEST_F(TemporaryFolderTest, ALockedFolderIsKeptEvenWhenItsProcessLooksGone) {
  const std::filesystem::path held = Leftover(scratch, FolderOf(GoneProcess(), "h0ld3r"));
  // Holding an exclusive flock on the folder itself stands for a live owner that cannot be seen
  // from here.
  const int lock = open(held.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  EXPECT_EQ(RemoveLeftoverFolders(scratch.path()), 0);
  EXPECT_TRUE(std::filesystem::exists(held / "audio.wav"));
  close(lock);
  // Once the lock is released, the same folder counts as a leftover.
  EXPECT_EQ(RemoveLeftoverFolders(scratch.path()), 1);
  EXPECT_FALSE(std::filesystem::exists(held));
}

// Two runs at once: neither removes the other's folder.
TEST_F(TemporaryFolderTest, AFolderInUseIsNeverTakenForALeftover) {
  const TemporaryFolder first;
  const TemporaryFolder second;
  ASSERT_FALSE(first.path().empty());
  ASSERT_FALSE(second.path().empty());
  EXPECT_NE(first.path(), second.path());
  // Both folders carry this process's id, so a sweep run meanwhile must find nothing to remove.
  EXPECT_EQ(RemoveLeftoverFolders(scratch.path()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(first.path()));
  EXPECT_TRUE(std::filesystem::is_directory(second.path()));
}

}  // namespace
