#pragma once

// Where a conversion's result goes: the source's name with the new extension, beside the
// source or in a chosen folder, numbered as a desktop numbers
// copies when the name is taken.

#include <filesystem>
#include <optional>
#include <string>

#include "inspect/recording_date.h"

// The first free name among "base.ext", "base (2).ext", "base (3).ext", ... where base is
// `named_after` without its extension. A file or a folder of the name counts as taken, so an
// existing file, the source included, is never chosen.
std::filesystem::path FreeResultPath(const std::filesystem::path& named_after,
                                     const std::string& extension);

// "2021-01-17 17-33-17": the name of a result named by when it was shot, on the camera's clock
// (a file name takes no colon on the file systems cards and phones use).
std::string ShotTimeName(const RecordingDate& recorded);

// "2021-01-17": the folder of a day's results.
std::string DayFolderName(const RecordingDate& recorded);

struct ResultNaming {
  std::optional<std::filesystem::path> output_folder;  // none: beside the source
  bool by_shot_time = false;                           // ShotTimeName, where there is a date
  bool folder_per_day = false;                         // in DayFolderName, likewise
};

// Where a recording's result goes and the name it takes before its extension: the source's
// own name (`title` in an output folder) unless it is named by when it was shot.
std::filesystem::path ResultNamedAfter(const std::filesystem::path& source,
                                       const std::string& title,
                                       const std::optional<RecordingDate>& recorded,
                                       const ResultNaming& naming);
