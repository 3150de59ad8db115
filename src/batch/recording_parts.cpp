/*
 * Copies a card reading's parts into the engine's SourcePart list, keeping each file with its in
 * and out times in playing order, and lists the files to be read.
 */
#include "batch/recording_parts.h"

std::vector<SourcePart> SourcePartsOf(const Recording& recording) {
  std::vector<SourcePart> parts;
  for (const RecordingPart& part : recording.parts) {
    parts.push_back({part.file, part.in_time, part.out_time});
  }
  return parts;
}

std::vector<std::filesystem::path> FilesOf(const std::filesystem::path& source,
                                           const std::vector<SourcePart>& parts) {
  if (parts.empty()) return {source};
  std::vector<std::filesystem::path> files;
  for (const SourcePart& part : parts) files.push_back(part.file);
  return files;
}
