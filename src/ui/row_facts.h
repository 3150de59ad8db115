#pragma once

// A listed file or recording as a row of the queue: its facts found once, when it is added
// (the stream probe's length, MediaInfo's picture, the camera's date and place), without any
// widget, so that rows can be described wherever the work is best done.

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "batch/conversion_queue.h"
#include "inspect/card_scan.h"
#include "ui/media_facts.h"

struct PreviewSurface;

// How an added file is described; replaceable so that tests can give their own answers.
struct FileFacts {
  // Gives 0 and the duration in whole seconds, or -1 when the file cannot be read.
  std::function<int(const std::filesystem::path&, int32_t& seconds)> probe;
  std::function<MediaFacts(const std::filesystem::path&)> media_info;
  // The camera's recording date as "2021-01-17 17:33:17+05:30", or empty.
  std::function<std::string(const std::filesystem::path&)> recorded;
  // Where the camera was, as "27.5916° N, 86.5640° E, 8850 m", or empty.
  std::function<std::string(const std::filesystem::path&)> place;
};

// The stream probe (which also blanks the preview), MediaInfo and the camera's date.
FileFacts MediaFileFacts(PreviewSurface* preview);

// Whether a path names a camcorder file: it ends, in any case, in "MTS" or "M2TS".
bool HasCamcorderEnding(const QString& path);

// Why an added file cannot be converted, for its "Settings" column ("not a recording"), or
// empty when it can: from the stream probe's result and MediaInfo's answers.
std::string RecordingProblem(int probe_result, const MediaFacts& media);

// Why the file cannot be opened for reading ("cannot be read: Permission denied"), or empty
// when it can.
std::string UnreadableReason(const std::filesystem::path& path);

// A row for one file: ticked when it is a recording, else unticked with its problem.
QueueRow DescribeFile(const FileFacts& facts, const QString& path);
// A row for a recording: as DescribeFile for one file; a recording in several files joins
// them, named after its first, with their length and size together. A card's date is kept for
// the result and shown where the picture stream gave none.
QueueRow DescribeRecording(const FileFacts& facts, const Recording& recording);
