#include "inspect/dcim_scenes.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include "inspect/folder_survey.h"
#include "inspect/reading_stop.h"

namespace {

namespace fs = std::filesystem;

// Creation times are whole seconds, and a camera stamps the next file when it opens it, a
// moment after the last picture of the one before.
constexpr int64_t kCreationSlackSeconds = 2;
// The next file's time code may repeat or skip the boundary's picture.
constexpr int64_t kTimecodeSlackFrames = 1;

struct FileNumber {
  std::string prefix;  // "MVI_", upper case
  std::string extension;
  size_t digits = 0;
  long number = -1;
};

// "MVI_0012.MP4": the letters before the digits at the end of the name, and the number.
FileNumber NumberOf(const fs::path& file) {
  FileNumber parts;
  const std::string stem = UpperCase(file.stem().string());
  size_t start = stem.size();
  while (start > 0 && std::isdigit(static_cast<unsigned char>(stem[start - 1]))) --start;
  parts.digits = stem.size() - start;
  if (parts.digits == 0 || parts.digits > 9) return parts;
  parts.prefix = stem.substr(0, start);
  parts.extension = UpperCase(file.extension().string());
  parts.number = std::strtol(stem.c_str() + start, nullptr, 10);
  return parts;
}

// DCIM's folders are numbered 100 to 999 followed by five letters of the camera's (100CANON).
struct FolderNumber {
  std::string suffix;
  int number = -1;
};

FolderNumber FolderNumberOf(const fs::path& folder) {
  const std::string name = UpperCase(folder.filename().string());
  FolderNumber parts;
  if (name.size() != 8 || !std::all_of(name.begin(), name.begin() + 3, [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      })) {
    return parts;
  }
  parts.number = std::stoi(name.substr(0, 3));
  parts.suffix = name.substr(3);
  return parts;
}

// When a file's number would pass all nines (MVI_9999), the camera opens the next folder and
// numbers on from one there (101CANON/MVI_0001); some cameras open it earlier and keep the
// numbers running.
bool NextFolder(const fs::path& before, const fs::path& next) {
  if (before.parent_path().parent_path() != next.parent_path().parent_path()) return false;
  const FolderNumber a = FolderNumberOf(before.parent_path());
  const FolderNumber b = FolderNumberOf(next.parent_path());
  return a.number >= 0 && b.number == a.number + 1 && a.suffix == b.suffix;
}

long LargestNumber(size_t digits) {
  long largest = 0;
  for (size_t digit = 0; digit < digits; ++digit) largest = largest * 10 + 9;
  return largest;
}

bool NumberedNext(const fs::path& before, const fs::path& next) {
  const FileNumber a = NumberOf(before);
  const FileNumber b = NumberOf(next);
  if (a.number < 0 || a.prefix != b.prefix || a.extension != b.extension || a.digits != b.digits) {
    return false;
  }
  if (before.parent_path() == next.parent_path()) return b.number == a.number + 1;
  const bool wrapped = a.number == LargestNumber(a.digits) && (b.number == 0 || b.number == 1);
  return NextFolder(before, next) && (wrapped || b.number == a.number + 1);
}

class SceneJoiner {
 public:
  SceneJoiner(const fs::path& folder, CardScan& scan) : folder_(folder), scan_(scan) {}

  void Add(const fs::path& file) {
    MovieFacts movie = ReadMovieFacts(file);
    if (!movie.opened) {
      std::string note = ShownPath(file, folder_) + ": " + movie.problem + "; left out";
      if (current_ && NumberedNext(before_file_, file)) {
        note += ", and the scene before it ends with " + ShownPath(before_file_, folder_);
      }
      scan_.notes.push_back(note);
      Finish();
      return;
    }
    const bool joins = current_ && ContinuesScene(before_file_, *before_, file, movie);
    if (!joins) {
      Finish();
      current_.emplace();
      current_->files = RecordingFiles::kQuickTime;
      if (movie.created_seconds) current_->recorded_at = UtcDateText(*movie.created_seconds);
      current_->camera_make = movie.camera_make;
      current_->camera_model = movie.camera_model;
    }
    current_->parts.push_back({file, std::nullopt, std::nullopt});
    current_->duration_us += movie.duration_us;
    std::error_code error;
    current_->size_bytes += fs::file_size(file, error);
    before_ = std::move(movie);
    before_file_ = file;
  }

  void Finish() {
    if (current_) scan_.recordings.push_back(std::move(*current_));
    current_.reset();
    before_.reset();
  }

 private:
  const fs::path& folder_;
  CardScan& scan_;
  std::optional<Recording> current_;
  std::optional<MovieFacts> before_;
  fs::path before_file_;
};

}  // namespace

bool ContinuesScene(const fs::path& before_file, const MovieFacts& before,
                    const fs::path& next_file, const MovieFacts& next) {
  if (!NumberedNext(before_file, next_file) || before.streams != next.streams) return false;
  bool told = false;
  if (before.timecode_frame && next.timecode_frame) {
    const int64_t expected = *before.timecode_frame + before.picture_count;
    if (std::llabs(*next.timecode_frame - expected) > kTimecodeSlackFrames) return false;
    told = true;
  }
  if (before.created_seconds && next.created_seconds) {
    const int64_t expected = *before.created_seconds + (before.duration_us + 500000) / 1000000;
    if (std::llabs(*next.created_seconds - expected) > kCreationSlackSeconds) return false;
    told = true;
  }
  return told;
}

void ReadDcimMovies(std::vector<fs::path> files, const fs::path& folder, CardScan& scan) {
  // By folder, then by name: the camera numbers the files of a scene in order.
  std::sort(files.begin(), files.end());
  SceneJoiner joiner(folder, scan);
  for (const fs::path& file : files) {
    if (ReadingStopped()) break;
    joiner.Add(file);
  }
  joiner.Finish();
}
