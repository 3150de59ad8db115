#include "inspect/loose_files.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "inspect/file_access.h"
#include "inspect/folder_survey.h"
#include "inspect/reading_stop.h"
#include "inspect/stream_ends.h"

namespace {

namespace fs = std::filesystem;

// Time stamps of 90 kHz rounded to microseconds differ by one now and then.
constexpr int64_t kRoundingUs = 2;
// A split may start the next file with the last pictures of the one before, a picture or two;
// a file that starts further back is another recording on a clock that happens to be near.
constexpr int64_t kMostRepeatedPictures = 3;

// One picture's length, from whichever of the two files tells it.
int64_t PictureLength(const StreamEnds& before, const StreamEnds& next) {
  return before.picture_us > 0 ? before.picture_us : next.picture_us;
}

class LooseJoiner {
 public:
  LooseJoiner(const fs::path& folder, CardScan& scan) : folder_(folder), scan_(scan) {}
  void Add(const fs::path& file) {
    const StreamEnds ends = ReadStreamEnds(file);
    if (!ends.transport_stream) {
      // Asked only now: a file that opens is the common case, and needs no second look.
      const std::string problem = OpeningProblem(file);
      scan_.notes.push_back(ShownPath(file, folder_) + ": " +
                            (problem.empty() ? "not a transport stream" : problem) + "; left out");
      return;
    }
    RecordingPart part{file, std::nullopt, std::nullopt};
    const bool joins = current_ && before_ && file.parent_path() == before_file_.parent_path() &&
                       ContinuesRecording(*before_, ends);
    int64_t start = ends.first_picture_us;
    if (joins && ends.first_picture_us <= before_->last_picture_us) {
      // Pictures the file before already showed are skipped.
      start = before_->last_picture_us + PictureLength(*before_, ends);
      part.in_time = start;
    }
    if (!joins) Finish();
    if (!current_) current_.emplace();
    current_->parts.push_back(part);
    std::error_code error;
    current_->size_bytes += fs::file_size(file, error);
    if (ends.has_pictures) {
      current_->duration_us += std::max<int64_t>(0, ends.last_picture_us + ends.picture_us - start);
    } else {
      scan_.notes.push_back(ShownPath(file, folder_) + ": no pictures found; listed alone");
    }
    before_ = ends;
    before_file_ = file;
  }

  void Finish() {
    if (current_) scan_.recordings.push_back(std::move(*current_));
    current_.reset();
  }

 private:
  const fs::path& folder_;
  CardScan& scan_;
  std::optional<Recording> current_;
  std::optional<StreamEnds> before_;
  fs::path before_file_;
};

}  // namespace

bool ContinuesRecording(const StreamEnds& before, const StreamEnds& next) {
  if (!before.has_pictures || !next.has_pictures || before.streams != next.streams) return false;
  const int64_t picture = PictureLength(before, next);
  if (picture <= 0) return false;
  const int64_t step = next.first_picture_us - before.last_picture_us;
  return step >= -(kMostRepeatedPictures - 1) * picture - kRoundingUs &&
         step <= picture + kRoundingUs;
}

void JoinLooseFiles(std::vector<fs::path> files, const fs::path& folder, CardScan& scan) {
  // By folder, then by name: a camera numbers the files of a shot in order.
  std::sort(files.begin(), files.end());
  LooseJoiner joiner(folder, scan);
  for (const fs::path& file : files) {
    if (ReadingStopped()) break;
    joiner.Add(file);
  }
  joiner.Finish();
}
