#pragma once

// A private folder for one batch's intermediate files, made inside the system's temporary
// folder with access for the user alone, and removed with all it holds.
//
// Its name, "tovalin-<process id>-XXXXXX", tells whose it is, and the process holds a lock on
// it for as long as it lives. A run killed without a chance to clean up (SIGKILL, a crash)
// leaves its folder behind; the next folder made in the same system folder removes the
// folders of this pattern that belong to the same user and to a process that is gone.

#include <filesystem>
#include <string>

class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  // Empty when the folder could not be made.
  const std::filesystem::path& path() const { return path_; }
  // Why the folder could not be made, naming where it was to be; empty when it was made.
  const std::string& problem() const { return problem_; }

 private:
  std::filesystem::path path_;
  std::string problem_;
  int lock_ = -1;  // an open descriptor of the folder, holding its lock
};

// Removes what killed runs left in `system_folder`: the folders named "tovalin-<pid>-XXXXXX",
// owned by this user, whose process is gone and whose lock nobody holds. Links are never
// followed. Returns how many were removed.
int RemoveLeftoverFolders(const std::filesystem::path& system_folder);
