#include "inspect/play_item_check.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "inspect/folder_survey.h"
#include "inspect/loose_files.h"
#include "inspect/reading_stop.h"
#include "inspect/stream_ends.h"

namespace {

namespace fs = std::filesystem;

// A file's pictures are told to a picture: a play item may start on the file's second picture
// (the first repeats the end of the file before) and the 45 kHz playlist clock rounds.
constexpr int64_t kUsualPictureUs = 40000;

int64_t PictureLength(const StreamEnds& ends) {
  return ends.picture_us > 0 ? ends.picture_us : kUsualPictureUs;
}

std::string Seconds(int64_t microseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(microseconds) / 1e6);
  return text;
}

constexpr int64_t kClipInfoClock = 45000;

int64_t Microseconds(uint32_t ticks) {
  return (int64_t{ticks} * 1000000 + kClipInfoClock / 2) / kClipInfoClock;
}

// The libraries' codec for the stream types a camera records; AV_CODEC_ID_NONE for others.
AVCodecID CodecOfStreamType(int type) {
  switch (type) {
    case 0x1B:
      return AV_CODEC_ID_H264;
    case 0x24:
      return AV_CODEC_ID_HEVC;
    case 0x02:
      return AV_CODEC_ID_MPEG2VIDEO;
    case 0x0F:
      return AV_CODEC_ID_AAC;
    case 0x80:
      return AV_CODEC_ID_PCM_BLURAY;
    case 0x81:
      return AV_CODEC_ID_AC3;
    case 0x90:
      return AV_CODEC_ID_HDMV_PGS_SUBTITLE;
    default:
      return AV_CODEC_ID_NONE;
  }
}

// Empty when each stream the clip information lists is the file's, in its codec where the
// stream type names one (or it lists none). A file may hold streams the clip leaves out.
std::string StreamsDisagreement(const ClipFacts& clip, const StreamEnds& ends) {
  if (clip.streams.empty()) return {};
  const std::map<int, int> file_codecs(ends.streams.begin(), ends.streams.end());
  for (const ClipStream& stream : clip.streams) {
    const auto in_file = file_codecs.find(stream.pid);
    char pid[16];
    std::snprintf(pid, sizeof pid, "0x%04X", stream.pid);
    if (in_file == file_codecs.end())
      return std::string("lists stream ") + pid + ", not in the file";
    const AVCodecID codec = CodecOfStreamType(stream.coding_type);
    if (codec != AV_CODEC_ID_NONE && codec != static_cast<AVCodecID>(in_file->second)) {
      return std::string("lists stream ") + pid + " as " + avcodec_get_name(codec) +
             ", the file holds " + avcodec_get_name(static_cast<AVCodecID>(in_file->second));
    }
  }
  return {};
}

class ShotCheck {
 public:
  explicit ShotCheck(const fs::path& folder) : folder_(folder) {}

  // Empty when `item` agrees with its file and with the play item before it.
  std::string Check(const NamedStretch& item) {
    const std::string problem = Disagreement(item);
    return problem.empty() ? problem : "play item " + std::to_string(item.play_item) + problem;
  }

  std::vector<std::string> TakeClipInfoDoubts() { return std::move(clip_info_doubts_); }

 private:
  // Told, not held against the shot: the files, which the shot is read from, agree.
  void CheckClipInfo(const NamedStretch& item, const StreamEnds& ends, int64_t picture) {
    std::string doubt;
    const ClipFacts& clip = item.clip;
    if (clip.presentation_start && clip.presentation_end) {
      const int64_t start = Microseconds(*clip.presentation_start);
      const int64_t end = Microseconds(*clip.presentation_end);
      const int64_t file_end = ends.last_picture_us + picture;
      if (std::llabs(start - ends.first_picture_us) > picture ||
          std::llabs(end - file_end) > picture) {
        doubt = "gives " + Seconds(start) + " to " + Seconds(end) + ", the file runs " +
                Seconds(ends.first_picture_us) + " to " + Seconds(file_end);
      } else if (item.in_us < start - picture || item.out_us > end + picture) {
        doubt = "gives " + Seconds(start) + " to " + Seconds(end) +
                ", outside which the play item's " + Seconds(item.in_us) + " to " +
                Seconds(item.out_us) + " lies";
      }
    }
    if (doubt.empty()) doubt = StreamsDisagreement(clip, ends);
    if (doubt.empty()) return;
    clip_info_doubts_.push_back("play item " + std::to_string(item.play_item) +
                                "'s clip information " + ShownPath(item.clip_info, folder_) + " " +
                                doubt + "; the files are followed");
  }

  std::string Disagreement(const NamedStretch& item) {
    const std::string file = ShownPath(item.file, folder_);
    if (!files_.insert(item.file).second) return " names clip " + item.clip_name + " a second time";
    const StreamEnds ends = ReadStreamEnds(item.file);
    const std::optional<StreamEnds> before = std::move(before_);
    const std::optional<int64_t> before_out = before_out_;
    before_ = ends;
    before_out_ = item.out_us;
    if (!ends.has_pictures) return " names " + file + ", in which no pictures were found";

    const int64_t picture = PictureLength(ends);
    const int64_t end = ends.last_picture_us + picture;
    if (item.in_us >= item.out_us) return " is empty: its in time is its out time";
    if (item.in_us >= end - picture / 2) return " starts past the end of " + file;
    if (item.in_us < ends.first_picture_us - picture || item.out_us > end + picture) {
      return "'s times (" + Seconds(item.in_us) + " to " + Seconds(item.out_us) +
             ") are not those of " + file + " (" + Seconds(ends.first_picture_us) + " to " +
             Seconds(end) + ")";
    }
    if (!item.clip_info.empty()) CheckClipInfo(item, ends, picture);
    if (!item.continues_clock || !before) return {};
    if (std::llabs(item.in_us - *before_out) > picture) {
      return " does not start where the play item before it ends: out of order";
    }
    if (before->streams != ends.streams) {
      return " names " + file + ", whose streams are not those of the file before it";
    }
    if (!ContinuesRecording(*before, ends)) {
      return " names " + file + ", whose times do not follow the file before it";
    }
    return {};
  }

  const fs::path& folder_;
  std::set<fs::path> files_;
  std::optional<StreamEnds> before_;
  std::optional<int64_t> before_out_;
  std::vector<std::string> clip_info_doubts_;
};

}  // namespace

ShotVerdict CheckShot(const std::vector<NamedStretch>& items, const fs::path& folder) {
  ShotCheck check(folder);
  ShotVerdict verdict;
  for (const NamedStretch& item : items) {
    // Each item reads its file: a stop asked meanwhile ends the card's reading anyway.
    if (ReadingStopped()) return {};
    verdict.disagreement = check.Check(item);
    if (!verdict.disagreement.empty()) return verdict;
  }
  verdict.clip_info_doubts = check.TakeClipInfoDoubts();
  return verdict;
}
