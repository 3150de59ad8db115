/*
 * Reads idet's metadata on a filtered picture back as a verdict on whether its two fields differ,
 * match or could not be judged, and whether one of its fields repeats the previous picture's.
 */
#include "engine/field_check.h"

#include <cstring>

extern "C" {
#include <libavutil/dict.h>
}

namespace {

// A picture without the entry yields a string that equals none of the verdicts compared below, so
// it falls through to kUndetermined or to no repeat.
const char* Metadata(const AVFrame& checked, const char* key) {
  const AVDictionaryEntry* entry = av_dict_get(checked.metadata, key, nullptr, 0);
  return entry ? entry->value : "";
}

}  // namespace

FieldVerdict ReadFieldVerdict(const AVFrame& checked) {
  const char* verdict = Metadata(checked, "lavfi.idet.single.current_frame");
  if (!std::strcmp(verdict, "tff") || !std::strcmp(verdict, "bff")) return FieldVerdict::kDiffer;
  if (!std::strcmp(verdict, "progressive")) return FieldVerdict::kMatch;
  return FieldVerdict::kUndetermined;
}

bool RepeatsAField(const AVFrame& checked) {
  const char* repeated = Metadata(checked, "lavfi.idet.repeated.current_frame");
  return *repeated && std::strcmp(repeated, "neither") != 0;
}
