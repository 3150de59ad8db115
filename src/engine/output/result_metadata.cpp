#include "engine/output/result_metadata.h"

#include <ctime>
#include <string_view>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
}

namespace {

void Set(AVFormatContext& container, const char* key, const std::string& value) {
  if (!value.empty()) av_dict_set(&container.metadata, key, value.c_str(), 0);
}

// "2021-01-17T17:33:17+0530": QuickTime's keys take the offset without its colon, as the
// cameras and phones that write them do.
std::string QuickTimeDate(std::string date) {
  const size_t colon = date.size() >= 6 ? date.size() - 3 : std::string::npos;
  if (colon != std::string::npos && date[colon] == ':' &&
      (date[colon - 3] == '+' || date[colon - 3] == '-')) {
    date.erase(colon, 1);
  }
  return date;
}

// "2021-01-17 17:33:17+05:30": Matroska's dates have a space between the day and the time.
std::string MatroskaDate(std::string date) {
  if (date.size() > 10 && date[10] == 'T') date[10] = ' ';
  return date;
}

// "2021-01-17T12:03:17.000000Z", the form the MP4 muxer writes the creation time in.
std::string UtcText(const std::string& date) {
  int64_t microseconds = 0;
  if (av_parse_time(&microseconds, date.c_str(), 0) < 0) return date;
  const std::time_t seconds = static_cast<std::time_t>(microseconds / 1000000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
  return text;
}

// The creation time keeps only the moment (the muxer writes it in UTC); the keys keep the local
// time, the offset, the place as the map readers take it, the make and model. Photo libraries that
// find no offset take the time as UTC or as their own zone, and file the clip hours off.
void WriteQuickTimeKeys(const ResultMetadata& metadata, AVFormatContext& container) {
  Set(container, "location", metadata.location);
  if (metadata.empty()) return;  // an undated result stays as it always was
  av_opt_set(&container, "movflags", "+use_metadata_tags", AV_OPT_SEARCH_CHILDREN);
  if (!metadata.creation_time.empty()) {
    // With the keys the muxer writes every entry as one, and a reader of the creation time
    // takes that entry: it stays in UTC, as the movie header has it.
    Set(container, "creation_time", UtcText(metadata.creation_time));
    Set(container, "com.apple.quicktime.creationdate", QuickTimeDate(metadata.creation_time));
  }
  Set(container, "com.apple.quicktime.location.ISO6709", metadata.location);
  Set(container, "com.apple.quicktime.make", metadata.camera_make);
  Set(container, "com.apple.quicktime.model", metadata.camera_model);
}

// Beside the UTC date the muxer writes from the creation time.
void WriteMatroskaTags(const ResultMetadata& metadata, AVFormatContext& container) {
  if (!metadata.creation_time.empty()) {
    Set(container, "DATE_RECORDED", MatroskaDate(metadata.creation_time));
  }
  Set(container, "LOCATION", metadata.location);
  Set(container, "MAKE", metadata.camera_make);
  Set(container, "MODEL", metadata.camera_model);
}

}  // namespace

void WriteResultMetadata(const ResultMetadata& metadata, const char* creation_time_key,
                         AVFormatContext& container) {
  const std::string_view muxer = container.oformat->name;
  if (creation_time_key) Set(container, creation_time_key, metadata.creation_time);
  if (muxer == "mp4" || muxer == "mov") {
    WriteQuickTimeKeys(metadata, container);
  } else if (muxer == "matroska") {
    WriteMatroskaTags(metadata, container);
  } else if (!metadata.location.empty()) {
    // The others have no field for a place; a comment keeps it for people.
    Set(container, "comment", "location " + metadata.location);
  }
}
