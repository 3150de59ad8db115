#include "batch/temporary_folder.h"

#include <stdlib.h>

#include <string>
#include <system_error>

TemporaryFolder::TemporaryFolder() {
  std::error_code error;
  const std::filesystem::path system_folder = std::filesystem::temp_directory_path(error);
  if (error) return;
  // mkdtemp makes the folder with mode 0700, under a name nobody can guess beforehand.
  std::string pattern = (system_folder / "tovalin-XXXXXX").string();
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
