#include "batch/recording_parts.h"

std::vector<SourcePart> SourcePartsOf(const Recording& recording) {
  std::vector<SourcePart> parts;
  for (const RecordingPart& part : recording.parts) {
    parts.push_back({part.file, part.in_time, part.out_time});
  }
  return parts;
}
