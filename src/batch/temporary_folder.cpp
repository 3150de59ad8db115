#include "batch/temporary_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace {

constexpr std::string_view kPrefix = "tovalin-";
constexpr size_t kRandomPartLength = 6;  // what mkdtemp puts in place of "XXXXXX"

// The process id in a name of the pattern "tovalin-<pid>-XXXXXX", or none for any other name.
std::optional<pid_t> OwnerOf(std::string_view name) {
  if (!name.starts_with(kPrefix)) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  const size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash == 0) return std::nullopt;
  if (name.size() - dash - 1 != kRandomPartLength) return std::nullopt;
  pid_t owner = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + dash, owner);
  if (error != std::errc() || end != name.data() + dash || owner <= 0) return std::nullopt;
  return owner;
}

bool ProcessGone(pid_t process) {
  return kill(process, 0) != 0 && errno == ESRCH;
}

// Opens a folder itself, not what a link of that name leads to.
int OpenFolder(const std::filesystem::path& folder) {
  return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Whether `folder`, opened as `descriptor`, is a folder of this user that nobody holds.
// On true the lock is held until `descriptor` is closed.
bool OursAndUnheld(int descriptor) {
  struct stat facts {};
  if (fstat(descriptor, &facts) != 0) return false;
  if (!S_ISDIR(facts.st_mode) || facts.st_uid != geteuid()) return false;
  return flock(descriptor, LOCK_EX | LOCK_NB) == 0;
}

bool RemoveLeftover(const std::filesystem::path& folder) {
  const int descriptor = OpenFolder(folder);
  if (descriptor < 0) return false;
  bool removed = false;
  if (OursAndUnheld(descriptor)) {
    std::error_code error;
    removed = std::filesystem::remove_all(folder, error) > 0 && !error;
  }
  close(descriptor);
  return removed;
}

// Whether `descriptor` still is the folder at `folder`: a run that took our id for a dead
// process's could have removed it between its making and its locking.
bool StillThere(int descriptor, const std::filesystem::path& folder) {
  struct stat opened {
  }, named{};
  return fstat(descriptor, &opened) == 0 && lstat(folder.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// The folder the system's temporary files go to as the user set it, for a message: the
// variables are looked at in the order the C++ library reads them.
std::string SystemFolderAsSet() {
  for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    if (const char* value = std::getenv(variable); value && *value) {
      return std::string(value) + " (" + variable + ")";
    }
  }
  return "/tmp";
}

std::string CannotMakeIn(const std::string& folder, const std::string& reason) {
  return "cannot make a folder for intermediate files in " + folder + ": " + reason;
}

}  // namespace

int RemoveLeftoverFolders(const std::filesystem::path& system_folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(system_folder, error);
  if (error) return 0;
  int removed = 0;
  for (const std::filesystem::directory_entry& entry : entries) {
    const std::optional<pid_t> owner = OwnerOf(entry.path().filename().native());
    if (!owner || *owner == getpid() || !ProcessGone(*owner)) continue;
    if (!entry.is_directory(error) || entry.is_symlink(error)) continue;
    removed += RemoveLeftover(entry.path());
  }
  return removed;
}

TemporaryFolder::TemporaryFolder() {
  std::error_code error;
  const std::filesystem::path system_folder = std::filesystem::temp_directory_path(error);
  if (error) {
    problem_ = CannotMakeIn(SystemFolderAsSet(), error.message());
    return;
  }
  RemoveLeftoverFolders(system_folder);
  // mkdtemp makes the folder with mode 0700, under a name nobody can guess beforehand.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string pattern =
        (system_folder / (std::string(kPrefix) + std::to_string(getpid()) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
      problem_ = CannotMakeIn(system_folder.string(), std::strerror(errno));
      return;
    }
    const int descriptor = OpenFolder(pattern);
    if (descriptor >= 0 && flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
        StillThere(descriptor, pattern)) {
      path_ = pattern;
      lock_ = descriptor;
      return;
    }
    if (descriptor >= 0) close(descriptor);
    rmdir(pattern.c_str());
  }
  problem_ = CannotMakeIn(system_folder.string(), "the folder made there could not be held");
}

TemporaryFolder::~TemporaryFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  close(lock_);
}
