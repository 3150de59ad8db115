/*
 * Reads what a file list row shows from the file itself. DescribeFile asks the four readers in
 * FileFacts, each of which may be absent. It turns a failed probe into a problem, explained by
 * access where the file cannot be opened. DescribeRecording builds on the first part's row and,
 * for a split recording, gives it the parts, their joined length and size, and the joined names.
 */
#include "ui/row_facts.h"

#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "batch/recording_parts.h"
#include "inspect/recording_date.h"
#include "inspect/recording_place.h"
#include "inspect/stream_probe.h"
#include "ui/recording_rows.h"

FileFacts MediaFileFacts(PreviewSurface* preview) {
  return {
      [preview](const std::filesystem::path& path, int32_t& seconds) {
        return StreamProbe(path, preview, seconds);
      },
      AskMediaInfo,
      [](const std::filesystem::path& path) {
        const std::optional<RecordingDate> date = ReadRecordingDate(path);
        return date ? date->Text() : std::string();
      },
      [](const std::filesystem::path& path) {
        const std::optional<RecordingPlace> place = ReadRecordingPlace(path);
        return place ? place->Text() : std::string();
      },
  };
}

std::string UnreadableReason(const std::filesystem::path& path) {
  // The file closes as the pointer goes. errno is read right after the failed fopen, giving for
  // example "cannot be read: Permission denied".
  const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (file) return {};
  return "cannot be read: " + std::generic_category().message(errno);
}

std::string RecordingProblem(int probe_result, const MediaFacts& media) {
  // A file that probes but has no width or height, such as sound alone, also counts as not a
  // recording.
  if (probe_result != 0 || media.width.empty() || media.height.empty()) return "not a recording";
  return {};
}

bool HasCamcorderEnding(const QString& path) {
  // AVCHD's transport streams, and the MP4 and MOV files of today's cameras.
  for (const char* ending : {"MTS", "M2TS", "MP4", "MOV"}) {
    if (path.endsWith(QLatin1String(ending), Qt::CaseInsensitive)) return true;
  }
  return false;
}

QueueRow DescribeFile(const FileFacts& facts, const QString& path) {
  QueueRow row;
  row.title = path.mid(path.lastIndexOf('/') + 1).toStdString();
  row.source = path.toStdString();
  int32_t seconds = 0;
  // With no probe, -1 makes every file a problem. The seconds are zeroed after any failure, so a
  // partly read length is never shown.
  const int probed = facts.probe ? facts.probe(row.source, seconds) : -1;
  if (probed != 0) seconds = 0;
  const MediaFacts media = facts.media_info ? facts.media_info(row.source) : MediaFacts{};
  row.problem = RecordingProblem(probed, media);
  // "Not a recording" would send its user looking at the file rather than at its access.
  if (!row.problem.empty() && facts.probe) {
    if (std::string unreadable = UnreadableReason(row.source); !unreadable.empty()) {
      row.problem = std::move(unreadable);
    }
  }
  // A row with a problem starts unticked.
  row.ticked = row.problem.empty();
  row.duration_seconds = seconds;
  if (row.problem.empty()) row.settings = SettingsText(media);
  const QFileInfo file(path);
  if (file.isFile()) row.source_bytes = static_cast<uintmax_t>(file.size());
  if (facts.recorded) row.recorded = facts.recorded(row.source);
  if (facts.place) row.place = facts.place(row.source);
  return row;
}

QueueRow DescribeRecording(const FileFacts& facts, const Recording& recording) {
  const QString first = QString::fromStdString(recording.parts.front().file.string());
  QueueRow row = DescribeFile(facts, first);
  row.shot_date = recording.recorded_at;
  row.camera_make = recording.camera_make;
  row.camera_model = recording.camera_model;
  // A date read from the file wins; the playlist's date only fills a gap.
  if (row.recorded.empty() && !recording.recorded_at.empty()) {
    row.recorded = PlaylistDateText(recording.recorded_at).toStdString();
  }
  if (recording.parts.size() == 1) return row;
  row.parts = SourcePartsOf(recording);
  const std::string joins = JoinedFilesText(row.parts).toStdString();
  // The first file's settings, or its problem, come first, for example "…; joins 00000.MTS,
  // 00001.MTS".
  row.settings = (row.problem.empty() ? row.settings : row.problem) + "; " + joins;
  // The recording's total length and size replace those of its first file.
  row.duration_seconds = static_cast<double>(recording.duration_us / 1000000);
  row.source_bytes = recording.size_bytes;
  return row;
}
