/*
 * Prints the --list report: for each source, its length, date, place and flagged pictures, the
 * files it joins, and the path its result would take. The length adds up each part's playing
 * stretch, clipped to the part's in and out times. The date comes from the picture stream, else
 * from the card's shot date. The result name goes through ResultNamedAfter and FreeResultPath with
 * the request's placing, so it follows the options as they stand now. Output is flushed once every
 * source is written.
 */
#include "app/recording_list.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "batch/result_naming.h"
#include "batch/size_estimate.h"
#include "engine/job/format_table.h"
#include "inspect/picture_flags.h"
#include "inspect/recording_date.h"
#include "inspect/recording_place.h"
#include "inspect/stream_ends.h"

namespace {

// The stretch of `part` that plays, in microseconds, from its pictures' times; an MP4 or MOV
// file, whose ends are not read so, as its container tells.
int64_t PlayingLength(const SourcePart& part) {
  const StreamEnds ends = ReadStreamEnds(part.file);
  // With no picture times, the recording's whole length in seconds is used, and in and out times
  // are not applied.
  if (!ends.has_pictures) return static_cast<int64_t>(RecordingSeconds(part.file) * 1e6);
  // A missing in or out time becomes the widest bound, so only a given one clips. For example,
  // pictures from 0 to 9.96 s of 40 ms each with an out_time of 5 s give 5,000,000.
  const int64_t start = std::max(ends.first_picture_us, part.in_time.value_or(INT64_MIN));
  const int64_t end =
      std::min(ends.last_picture_us + ends.picture_us, part.out_time.value_or(INT64_MAX));
  // An in time past the out time gives zero, not a negative length.
  return std::max<int64_t>(end - start, 0);
}

int64_t RecordingLength(const CliSource& source) {
  if (source.parts.empty()) return PlayingLength({source.path, {}, {}});
  int64_t length = 0;
  for (const SourcePart& part : source.parts) length += PlayingLength(part);
  return length;
}

std::string LengthText(int64_t microseconds) {
  // Rounds to the nearest second: 3,599,600,000 µs gives 3600 s, printed as 01:00:00.
  const int64_t seconds = (microseconds + 500000) / 1000000;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return text;
}

// The picture stream's date, else the card's, as a conversion takes it.
std::optional<RecordingDate> DateOf(const CliSource& source) {
  if (std::optional<RecordingDate> date = ReadRecordingDate(source.path)) return date;
  return ParseIsoDate(source.shot_date);
}

std::filesystem::path ResultName(const CliSource& source, const CliRequest& request,
                                 const std::optional<RecordingDate>& recorded) {
  const FormatRow* format = request.choices.format;
  const std::filesystem::path source_path = std::filesystem::absolute(source.path);
  ResultNaming naming;
  const ResultPlacing& placing = request.choices.placing;
  if (!placing.beside_source) naming.output_folder = placing.output_folder;
  naming.by_shot_time = placing.name_by_shot_time;
  naming.folder_per_day = placing.folder_per_day;
  const std::filesystem::path named_after =
      ResultNamedAfter(source_path, source_path.filename().string(), recorded, naming);
  // With no format chosen, the extension passed is empty.
  return FreeResultPath(named_after, format ? format->extension : "");
}

}  // namespace

void PrintRecordingList(const std::vector<CliSource>& sources, const CliRequest& request,
                        std::FILE* out) {
  for (const CliSource& source : sources) {
    const std::optional<RecordingDate> recorded = DateOf(source);
    const std::optional<RecordingPlace> place = ReadRecordingPlace(source.path);
    std::fprintf(out, "%s\n  length %s", source.path.c_str(),
                 LengthText(RecordingLength(source)).c_str());
    std::fprintf(out, ", recorded %s", recorded ? recorded->Text().c_str() : "(no date)");
    if (place) std::fprintf(out, ", at %s", place->Text().c_str());
    std::fprintf(out, ", pictures %s\n", DescribeFlaggedPictures(ReadFlaggedPictures(source.path)));
    if (!source.parts.empty()) {
      std::string names;
      for (const SourcePart& part : source.parts) {
        names += (names.empty() ? "" : ", ") + part.file.filename().string();
      }
      std::fprintf(out, "  joins %s\n", names.c_str());
    }
    std::fprintf(out, "  result %s\n", ResultName(source, request, recorded).c_str());
  }
  std::fflush(out);
}
