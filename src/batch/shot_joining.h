#pragma once

// Several shots made into one result, the passes before the final one: each shot's picture
// converted on its own (or, for a format that copies the camera's picture, copied) into a
// file of our own, at the first shot's size and rate, and each shot's sound made ready and
// placed against its picture, the sounds joined so that each lasts as long as its picture.
// The final pass then reads the pictures one after the other and takes the joined sound:
// every shot starts where the one before ended, and its sound with it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/job/engine.h"
#include "engine/job/format_table.h"
#include "engine/job/pass_requests.h"
#include "inspect/recording_date.h"

struct ShotToJoin {
  std::filesystem::path source;
  std::vector<SourcePart> parts;  // a shot the camera split; empty: `source` is all of it
  std::optional<RecordingDate> recorded;
};

struct JoinedShots {
  std::vector<ShotPicture> pictures;  // one file a shot, in order
  std::filesystem::path sound;        // the joined sound; empty: no shot has sound
  std::vector<ResultChapter> chapters;
  std::string failure;  // why the shots could not be joined; empty when stopped by a cancel
  // What the pictures turned out to be, for the row's note: one text a shot, empty when none.
  std::vector<std::string> picture_kinds;
  bool made() const { return failure.empty() && !pictures.empty(); }
};

// Runs a pass of the row, telling its progress.
using PassRunner = std::function<JobOutcome(const JobRequest&)>;

// `choices` as the row asks; a size of 0 takes the first shot's. Formats that copy the
// camera's picture take shots of one size and rate only: another is refused, naming the shot.
JoinedShots MakeShotPasses(Engine& engine, const PassRunner& run_pass,
                           const std::vector<ShotToJoin>& shots, const FormatRow& format,
                           EncodingChoices choices, const std::filesystem::path& temporary,
                           const std::atomic<bool>& cancel);

// Every intermediate file the shots' passes make in `temporary` for `shot_count` shots.
std::vector<std::filesystem::path> ShotIntermediates(const std::filesystem::path& temporary,
                                                     const FormatRow& format, size_t shot_count);
