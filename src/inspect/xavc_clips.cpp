/*
 * Lists the clips of an XAVC S folder as recordings in `scan`, one for each clip MP4 that opens.
 * The media profile is checked first and only adds a note. Each clip then takes its duration and
 * size from the MP4 and its date and camera from its M01 sidecar. The MP4's UTC creation time
 * stands in whenever the sidecar gives no date. Scanning stops between clips once ReadingStopped
 * reports true, and the recordings already added are kept.
 */
#include "inspect/xavc_clips.h"

#include <system_error>

#include "inspect/movie_facts.h"
#include "inspect/reading_stop.h"
#include "inspect/xavc_sidecar.h"

namespace {

namespace fs = std::filesystem;

// The camera names a clip's metadata after the clip with M01 added: C0001.MP4, C0001M01.XML.
const fs::path* SidecarOf(const XavcFolder& xavc, const std::string& clip) {
  // The key is the clip's name with M01 appended, so clip C0001 finds sidecar C0001M01.
  const auto sidecar = xavc.sidecars.find(clip + "M01");
  return sidecar == xavc.sidecars.end() ? nullptr : &sidecar->second;
}

void CheckMediaProfile(const XavcFolder& xavc, const fs::path& folder, CardScan& scan) {
  if (!xavc.media_profile) {
    scan.notes.push_back(ShownPath(xavc.m4root, folder) +
                         ": no MEDIAPRO.XML; the clips are read without it");
    return;
  }
  if (const std::string problem = MediaProfileProblem(*xavc.media_profile); !problem.empty()) {
    scan.notes.push_back(ShownPath(*xavc.media_profile, folder) + ": " + problem +
                         "; the clips are read without it");
  }
}

// The sidecar's facts, or a note and the container's own time when it cannot give them.
void AddSidecarFacts(const fs::path* sidecar, const fs::path& clip, const MovieFacts& movie,
                     const fs::path& folder, Recording& recording, CardScan& scan) {
  // Empty when the MP4 gave no creation time, which picks the fallback wording without a date.
  const std::string utc = movie.created_seconds ? UtcDateText(*movie.created_seconds) : "";
  const std::string fallback =
      utc.empty() ? "listed without a date or camera"
                  : "listed with the MP4's own time (UTC, not the local time) and no camera";
  if (!sidecar) {
    scan.notes.push_back(ShownPath(clip, folder) + ": its metadata file " + clip.stem().string() +
                         "M01.XML is missing; " + fallback);
    recording.recorded_at = utc;
    return;
  }
  const SidecarReading reading = ReadClipSidecar(*sidecar);
  if (!reading.read) {
    scan.notes.push_back(ShownPath(*sidecar, folder) + ": " + reading.problem + "; " +
                         ShownPath(clip, folder) + " is " + fallback);
    recording.recorded_at = utc;
    return;
  }
  recording.recorded_at = reading.facts.recorded_at;
  // A sidecar that reads but has no valid date still supplies the camera make and model below.
  if (recording.recorded_at.empty()) {
    scan.notes.push_back(
        ShownPath(*sidecar, folder) + ": no shot date in it; " + ShownPath(clip, folder) +
        " is listed with " +
        (utc.empty() ? "no date" : "the MP4's own time (UTC, not the local time)"));
    recording.recorded_at = utc;
  }
  recording.camera_make = reading.facts.camera_make;
  recording.camera_model = reading.facts.camera_model;
}

}  // namespace

void ReadXavcClips(const XavcFolder& xavc, const fs::path& folder, CardScan& scan) {
  if (xavc.clips.empty()) return;
  CheckMediaProfile(xavc, folder, scan);
  for (const auto& [name, clip] : xavc.clips) {
    // Checked before each clip, so a stop leaves the clips already read in `scan`.
    if (ReadingStopped()) return;
    const MovieFacts movie = ReadMovieFacts(clip);
    if (!movie.opened) {
      scan.notes.push_back(ShownPath(clip, folder) + ": " + movie.problem + "; left out");
      continue;
    }
    Recording recording;
    recording.files = RecordingFiles::kQuickTime;
    recording.parts.push_back({clip, std::nullopt, std::nullopt});
    recording.duration_us = movie.duration_us;
    std::error_code error;
    // The error_code overload does not throw, so a size that cannot be read does not end the scan.
    recording.size_bytes = fs::file_size(clip, error);
    AddSidecarFacts(SidecarOf(xavc, name), clip, movie, folder, recording, scan);
    scan.recordings.push_back(std::move(recording));
  }
}
