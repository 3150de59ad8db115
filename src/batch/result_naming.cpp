#include "batch/result_naming.h"

#include <cstdio>
#include <system_error>

namespace {

// File managers number a copy "NAME (2).EXT": a bare digit after a camera's numbered name
// ("00000" then "000001") would read as a clip of its own.
constexpr int kFirstCopyNumber = 2;

}  // namespace

std::filesystem::path FreeResultPath(const std::filesystem::path& named_after,
                                     const std::string& extension) {
  // Only the file name's own dot counts; a name without one keeps all of it.
  const std::filesystem::path base = named_after.parent_path() / named_after.stem();
  std::string number;
  for (int counter = kFirstCopyNumber;; ++counter) {
    std::filesystem::path candidate = base;
    candidate += number + "." + extension;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error))) {
      return candidate;
    }
    number = " (" + std::to_string(counter) + ")";
  }
}

std::string ShotTimeName(const RecordingDate& recorded) {
  char name[64];
  std::snprintf(name, sizeof name, "%s %02d-%02d-%02d", DayFolderName(recorded).c_str(),
                recorded.hour, recorded.minute, recorded.second);
  return name;
}

std::string DayFolderName(const RecordingDate& recorded) {
  char name[48];
  std::snprintf(name, sizeof name, "%04d-%02d-%02d", recorded.year, recorded.month, recorded.day);
  return name;
}

std::filesystem::path ResultNamedAfter(const std::filesystem::path& source,
                                       const std::string& title,
                                       const std::optional<RecordingDate>& recorded,
                                       const ResultNaming& naming) {
  std::filesystem::path folder = naming.output_folder.value_or(source.parent_path());
  std::filesystem::path name =
      naming.output_folder ? std::filesystem::path(title) : source.filename();
  if (recorded && naming.folder_per_day) folder /= DayFolderName(*recorded);
  if (recorded && naming.by_shot_time) name = ShotTimeName(*recorded);
  return folder / name;
}
