#include "inspect/play_item_check.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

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

class ShotCheck {
 public:
  explicit ShotCheck(const fs::path& folder) : folder_(folder) {}

  // Empty when `item` agrees with its file and with the play item before it.
  std::string Check(const NamedStretch& item) {
    const std::string problem = Disagreement(item);
    return problem.empty() ? problem : "play item " + std::to_string(item.play_item) + problem;
  }

 private:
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
};

}  // namespace

std::string ShotDisagreement(const std::vector<NamedStretch>& items, const fs::path& folder) {
  ShotCheck check(folder);
  for (const NamedStretch& item : items) {
    // Each item reads its file: a stop asked meanwhile ends the card's reading anyway.
    if (ReadingStopped()) return {};
    if (std::string problem = check.Check(item); !problem.empty()) return problem;
  }
  return {};
}
