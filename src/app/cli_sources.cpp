/*
 * Turns the FILE arguments into sources. A folder is scanned with FindRecordings and gives one
 * source per recording, or one per file when joining is off or the recording has a single part.
 * Any other path is checked by RecordingProblem and is either kept as a source of its own or
 * listed with its reason. Arguments after a stop reported by ReadingStopped are skipped.
 */
#include "app/cli_sources.h"

#include <system_error>

#include "batch/recording_parts.h"
#include "engine/input/recording_check.h"
#include "inspect/reading_stop.h"

namespace {

void AddFolder(const std::filesystem::path& folder, bool join, CliSources& found) {
  const CardScan scan = FindRecordings(folder);
  for (const std::string& note : scan.notes) found.notes.push_back(note);
  if (scan.recordings.empty()) {
    // The scan's notes are already passed on, and the empty folder itself counts as a problem.
    found.problems.emplace_back(folder, "no recording in this folder");
    return;
  }
  for (const Recording& recording : scan.recordings) {
    if (!join || recording.parts.size() == 1) {
      // Each file alone has the shot's date only where it starts the shot.
      for (const RecordingPart& part : recording.parts) {
        // Matches by address, not by name: with joining off, a three-part shot gives three
        // sources, and only the first carries recorded_at.
        const bool first = &part == &recording.parts.front();
        found.sources.push_back({part.file,
                                 {},
                                 first ? recording.recorded_at : std::string(),
                                 recording.camera_make,
                                 recording.camera_model});
      }
    } else {
      found.sources.push_back({recording.parts.front().file, SourcePartsOf(recording),
                               recording.recorded_at, recording.camera_make,
                               recording.camera_model});
    }
  }
}

}  // namespace

CliSources FindCliSources(const std::vector<std::filesystem::path>& arguments, bool join) {
  CliSources found;
  for (const std::filesystem::path& argument : arguments) {
    if (ReadingStopped()) break;
    std::error_code error;
    if (std::filesystem::is_directory(argument, error)) {
      AddFolder(argument, join, found);
    } else if (std::string problem = RecordingProblem(argument); !problem.empty()) {
      found.problems.emplace_back(argument, problem);
    } else {
      found.sources.push_back({argument, {}, {}, {}, {}});
    }
  }
  return found;
}
