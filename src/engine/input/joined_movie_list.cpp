#include "engine/input/joined_movie_list.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "engine/input/local_file_url.h"
#include "engine/run/av_handles.h"

namespace {

// The packets' metadata entry that names the part they came from.
constexpr char kPartKey[] = "part";

// Where a movie's pictures lie on its own clock, and where the demuxer starts the file (its
// earliest stream), microseconds; unknown where the file's index does not tell.
struct MovieSpan {
  bool known = false;
  int64_t file_start = 0;
  int64_t picture_start = 0;
  int64_t picture_end = 0;
};

int64_t Microseconds(int64_t stamp, AVRational time_base) {
  return av_rescale_q(stamp, time_base, AV_TIME_BASE_Q);
}

// Read as the concat demuxer reads the file, so that the times are those it goes by; nothing
// for a file that is no movie with a picture.
std::optional<MovieSpan> ReadSpan(const std::filesystem::path& file) {
  const InputContainerPtr container = OpenLocalFile(file, av_find_input_format("mov"));
  if (!container) return std::nullopt;
  AVFormatContext* context = container.get();
  if (avformat_find_stream_info(context, nullptr) < 0) return std::nullopt;
  const int picture = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (picture < 0) return std::nullopt;
  const AVStream& stream = *context->streams[picture];
  MovieSpan span;
  if (stream.start_time == AV_NOPTS_VALUE || stream.duration <= 0) return span;
  span.known = true;
  span.file_start = context->start_time == AV_NOPTS_VALUE ? 0 : context->start_time;
  span.picture_start = Microseconds(stream.start_time, stream.time_base);
  span.picture_end = Microseconds(stream.start_time + stream.duration, stream.time_base);
  return span;
}

// Single quotes keep every character as it is; a quote itself is closed, escaped and opened.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The demuxer starts each file where the one before started plus the file's duration, and
// moves the file's packets by its own start: this duration puts the next file's first picture
// at the end of this one's last. Without it the demuxer goes by the file's longest stream.
std::optional<int64_t> DurationBefore(const MovieSpan& file, const MovieSpan& next) {
  if (!file.known || !next.known) return std::nullopt;
  const int64_t duration =
      (file.picture_end - file.file_start) - (next.picture_start - next.file_start);
  if (duration <= 0) return std::nullopt;
  return duration;
}

std::string SecondsText(int64_t microseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ".%06" PRId64, microseconds / AV_TIME_BASE,
                microseconds % AV_TIME_BASE);
  return text;
}

// The names of the demuxer that reads the file, as a format list takes them.
std::optional<std::string> DemuxerNames(const std::filesystem::path& file) {
  const InputContainerPtr container = OpenLocalFile(file);
  if (!container) return std::nullopt;
  AVFormatContext* context = container.get();
  return std::string(context->iformat->name);
}

bool NameFitsList(const std::filesystem::path& file) {
  return file.string().find_first_of("\r\n") == std::string::npos;
}

}  // namespace

std::optional<std::string> JoinedMovieList(const std::vector<SourcePart>& parts) {
  std::vector<MovieSpan> spans;
  for (const SourcePart& part : parts) {
    if (!NameFitsList(part.file)) return std::nullopt;
    const std::optional<MovieSpan> span = ReadSpan(part.file);
    if (!span) return std::nullopt;
    spans.push_back(*span);
  }
  std::string list = "ffconcat version 1.0\n";
  for (size_t index = 0; index < parts.size(); ++index) {
    const std::filesystem::path file = std::filesystem::absolute(parts[index].file);
    list += "file " + Quoted(LocalFileUrl(file)) + "\n";
    // A part may name no other file, and be read as a movie and nothing else.
    list += "option protocol_whitelist file\n";
    list += "option format_whitelist mov\n";
    list += std::string("file_packet_meta ") + kPartKey + " " + std::to_string(index) + "\n";
    if (index + 1 < parts.size()) {
      if (const std::optional<int64_t> duration = DurationBefore(spans[index], spans[index + 1])) {
        list += "duration " + SecondsText(*duration) + "\n";
      }
    }
  }
  return list;
}

std::optional<std::string> JoinedShotList(const std::vector<ShotPicture>& shots) {
  if (shots.empty()) return std::nullopt;
  const std::optional<std::string> demuxer = DemuxerNames(shots.front().file);
  if (!demuxer) return std::nullopt;
  std::string list = "ffconcat version 1.0\n";
  for (size_t index = 0; index < shots.size(); ++index) {
    if (!NameFitsList(shots[index].file)) return std::nullopt;
    const std::filesystem::path file = std::filesystem::absolute(shots[index].file);
    list += "file " + Quoted(LocalFileUrl(file)) + "\n";
    list += "option protocol_whitelist file\n";
    list += "option format_whitelist " + Quoted(*demuxer) + "\n";
    list += std::string("file_packet_meta ") + kPartKey + " " + std::to_string(index) + "\n";
    list += "duration " + SecondsText(shots[index].length) + "\n";
  }
  return list;
}

AVDictionary* JoinedMovieOptions() {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "safe", "0", 0);
  av_dict_set(&options, "auto_convert", "0", 0);
  return options;
}

std::optional<size_t> PartOfPacket(const AVPacket& packet) {
  size_t size = 0;
  const uint8_t* data = av_packet_get_side_data(&packet, AV_PKT_DATA_STRINGS_METADATA, &size);
  if (!data) return std::nullopt;
  AVDictionary* metadata = nullptr;
  const int unpacked = av_packet_unpack_dictionary(data, size, &metadata);
  const AVDictionaryEntry* entry =
      unpacked >= 0 ? av_dict_get(metadata, kPartKey, nullptr, 0) : nullptr;
  std::optional<size_t> part;
  if (entry) part = std::strtoull(entry->value, nullptr, 10);
  av_dict_free(&metadata);
  return part;
}
