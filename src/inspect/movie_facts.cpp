/*
 * Opens a movie with the QuickTime demuxer forced and fills a MovieFacts from the header alone: a
 * text per stream, the first video stream's picture count and time code, the duration, the
 * creation time and the make and model tags. A file that will not open, or has no video stream,
 * returns early with `problem` set and `opened` still false. UtcDateText turns `created_seconds`
 * back into the listing's date text.
 */
#include "inspect/movie_facts.h"

#include <ctime>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/timecode.h>
}

namespace {

// Lets each return after the open free the context through avformat_close_input.
struct InputClose {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputClose>;

// A missing key and an empty value both give an empty string, so callers cannot tell them apart.
std::string Tag(const AVDictionary* tags, const char* key) {
  const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, 0);
  return entry ? std::string(entry->value) : std::string();
}

// The first of `keys` the container or a stream names.
std::string FirstTag(const AVFormatContext& input, std::initializer_list<const char*> keys) {
  // Only the container's own metadata is searched, in the order `keys` gives; a key whose value is
  // empty counts as absent and the next one is tried.
  for (const char* key : keys) {
    if (std::string value = Tag(input.metadata, key); !value.empty()) return value;
  }
  return {};
}

// "2024-06-01T10:15:00.000000Z", as the demuxer gives the creation time.
std::optional<int64_t> UnixSeconds(const std::string& text) {
  std::tm parts{};
  // The parse stops at the seconds, so the fraction and the "Z" are left unread; empty or other
  // text fails here and gives nothing.
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &parts);
  if (!end) return std::nullopt;
  // timegm takes the parts as UTC: "2024-06-01T10:15:00.000000Z" gives 1717236900.
  const time_t seconds = timegm(&parts);
  // QuickTime counts from 1904: a zero creation time (an unset clock) reads as that year.
  if (seconds <= 0) return std::nullopt;
  return seconds;
}

// For example "video:h264:3840x2160" or "audio:aac:48000:2"; a media type without a name reads as
// "data".
std::string StreamText(const AVStream& stream) {
  const AVCodecParameters& codec = *stream.codecpar;
  const char* kind = av_get_media_type_string(codec.codec_type);
  std::string text = std::string(kind ? kind : "data") + ":" + avcodec_get_name(codec.codec_id);
  if (codec.codec_type == AVMEDIA_TYPE_VIDEO) {
    text += ":" + std::to_string(codec.width) + "x" + std::to_string(codec.height);
  } else if (codec.codec_type == AVMEDIA_TYPE_AUDIO) {
    text +=
        ":" + std::to_string(codec.sample_rate) + ":" + std::to_string(codec.ch_layout.nb_channels);
  }
  return text;
}

void ReadTimecode(const AVStream& video, MovieFacts& facts) {
  const std::string timecode = Tag(video.metadata, "timecode");
  // The average frame rate is preferred, with the container's base rate where it is unknown; a
  // missing tag, an unusable rate or a time code that does not parse leaves `timecode_frame`
  // unset.
  const AVRational rate = video.avg_frame_rate.num > 0 ? video.avg_frame_rate : video.r_frame_rate;
  if (timecode.empty() || rate.num <= 0 || rate.den <= 0) return;
  AVTimecode parsed{};
  if (av_timecode_init_from_string(&parsed, rate, timecode.c_str(), nullptr) < 0) return;
  // `start` is the time code counted in frames: "00:00:01:00" at 25 pictures a second gives 25.
  facts.timecode_frame = parsed.start;
}

}  // namespace

MovieFacts ReadMovieFacts(const std::filesystem::path& file) {
  MovieFacts facts;
  AVFormatContext* context = nullptr;
  // Only the QuickTime family is tried: a file named .MP4 that is something else is refused,
  // not guessed at. Without the protocol a name such as "pipe:0" would be read as another one.
  const AVInputFormat* movie = av_find_input_format("mov");
  if (avformat_open_input(&context, ("file:" + file.string()).c_str(), movie, nullptr) != 0) {
    facts.problem = "damaged or cut short (its index cannot be read)";
    return facts;
  }
  // Ownership is taken only after a successful open, since a failed open frees the context itself.
  const InputPtr input(context);
  int video = -1;
  for (unsigned index = 0; index < input->nb_streams; ++index) {
    const AVStream& stream = *input->streams[index];
    if (!facts.streams.empty()) facts.streams += ",";
    facts.streams += StreamText(stream);
    if (video < 0 && stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      video = static_cast<int>(index);
    }
  }
  if (video < 0) {
    facts.problem = "no pictures";
    return facts;
  }
  const AVStream& pictures = *input->streams[video];
  // Zero where the header does not give a count.
  facts.picture_count = pictures.nb_frames;
  if (input->duration != AV_NOPTS_VALUE && input->duration > 0) {
    facts.duration_us = input->duration;
  }
  ReadTimecode(pictures, facts);
  facts.created_seconds = UnixSeconds(Tag(input->metadata, "creation_time"));
  facts.camera_make = FirstTag(*input, {"com.apple.quicktime.make", "make"});
  facts.camera_model = FirstTag(*input, {"com.apple.quicktime.model", "model"});
  // Set last, so `opened` is true only when every field above has been read.
  facts.opened = true;
  return facts;
}

std::string UtcDateText(int64_t unix_seconds) {
  const time_t seconds = static_cast<time_t>(unix_seconds);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  // The offset is always written as "+00:00": 1717236900 gives "2024-06-01T10:15:00+00:00".
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+00:00", &parts);
  return text;
}
