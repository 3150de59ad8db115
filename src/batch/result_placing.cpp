/*
 * Gives a result its final name without ever replacing an existing file. A pass writes into a
 * hidden name from InMakingPath, which carries this process's id and a per-process counter.
 * PutInPlace or PutInPlaceAsNamed then moves the finished file with a non-replacing rename.
 * RemoveLeftoversOfEndedRuns reads those same hidden names back to find the process that made each
 * one, and deletes files whose process has ended.
 */
#include "batch/result_placing.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "batch/result_naming.h"

namespace {

constexpr char kInMakingMark[] = ".tovalin-";
constexpr int kNamingAttempts = 1000;

// Raised on every call, so two names made by this process in the same second still differ.
std::atomic<unsigned> in_making_count{0};

// kill with signal 0 only checks that the process exists. EPERM means it exists under another
// user. The pid > 0 guard keeps 0 and negative values, which kill treats as process groups, from
// counting as alive.
bool ProcessLives(long pid) {
  return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

size_t Digits(std::string_view text, size_t from) {
  size_t end = from;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  return end - from;
}

// The process that made a file in the making, from its name ".STEM.tovalin-PID-N.EXT"; 0 when
// the name is not one of ours.
long InMakingProcess(std::string_view name) {
  const size_t mark = name.rfind(kInMakingMark);
  // The mark must follow a stem, so a name made only of ".tovalin-..." is rejected.
  if (name.empty() || name[0] != '.' || mark == std::string_view::npos || mark == 0) return 0;
  const size_t pid_start = mark + std::strlen(kInMakingMark);
  const size_t pid_digits = Digits(name, pid_start);
  const size_t count_start = pid_start + pid_digits + 1;
  // At most 9 digits keeps the pid below 2^31, so the stol below cannot overflow.
  if (pid_digits == 0 || pid_digits > 9 || count_start > name.size() ||
      name[count_start - 1] != '-') {
    return 0;
  }
  const size_t count_digits = Digits(name, count_start);
  const size_t dot = count_start + count_digits;
  // The extension must be present and non-empty, as InMakingPath always writes one.
  if (count_digits == 0 || dot + 1 >= name.size() || name[dot] != '.') return 0;
  for (char c : name.substr(dot + 1)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return 0;
  }
  // ".clip.tovalin-4321-2.mp4" gives pid "4321", count "2" and extension "mp4", so the result is
  // 4321.
  return std::stol(std::string(name.substr(pid_start, pid_digits)));
}

// rename that never replaces: renameat2 where the file system has it, else a hard link,
// which fails on an existing name just the same.
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only "not supported" falls back to the hard link. EEXIST and other errors go back to the
  // caller as they are.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  // The link already holds the final name, so a failed unlink still leaves the result in place.
  unlink(from.c_str());
  return 0;
}

}  // namespace

std::filesystem::path InMakingPath(const std::filesystem::path& final_name) {
  const std::string name = "." + final_name.stem().string() + kInMakingMark +
                           std::to_string(getpid()) + "-" + std::to_string(++in_making_count) +
                           final_name.extension().string();
  return final_name.parent_path() / name;
}

int FolderWriteError(const std::filesystem::path& folder) {
  const std::filesystem::path probe = InMakingPath(folder / "probe.tmp");
  // O_EXCL and O_NOFOLLOW make the probe a new file, never an existing one or the target of a
  // symlink.
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  close(fd);
  unlink(probe.c_str());
  return 0;
}

std::optional<std::filesystem::path> PutInPlace(const std::filesystem::path& in_making,
                                                const std::filesystem::path& named_after,
                                                const std::string& extension, int& error) {
  for (int attempt = 0; attempt < kNamingAttempts; ++attempt) {
    const std::filesystem::path name = FreeResultPath(named_after, extension);
    error = RenameNoReplace(in_making, name);
    if (error == 0) return name;
    // EEXIST means another run took the free name between the check and the rename, so a fresh
    // name is sought. Any other error ends the attempt.
    if (error != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

int PutInPlaceAsNamed(const std::filesystem::path& in_making, const std::filesystem::path& name) {
  return RenameNoReplace(in_making, name);
}

void RemoveLeftoversOfEndedRuns(const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const long pid = InMakingProcess(entry.path().filename().string());
    struct stat facts {};
    // lstat does not follow links, so a symlink is never removed through its target. Files of
    // another user are also skipped.
    if (pid <= 0 || lstat(entry.path().c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) ||
        facts.st_uid != getuid() || ProcessLives(pid)) {
      continue;
    }
    unlink(entry.path().c_str());
  }
}
