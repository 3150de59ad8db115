/*
 * Finds a row of kFormatTable by its list text and derives the row's container facts and output
 * target from it; lookup scans the rows in table order and returns the first whose text matches
 * regardless of letter case.
 */
#include "engine/format_table.h"

#include <algorithm>
#include <cctype>

namespace {

// The four-iterator std::equal also compares lengths, so "mp4" does not match "mp4v".
bool SameLetters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

const FormatRow* FindFormat(std::string_view text) {
  for (const FormatRow& format : kFormatTable) {
    if (SameLetters(text, format.list_text)) return &format;
  }
  return nullptr;
}

ContainerFacts ContainerFactsOf(const FormatRow& format) {
  return {format.creation_time_key, format.hides_encoder_delay};
}

// Only DVD rows get a DVD target, and the NTSC-size flag picks which one; every other row is
// targeted by the file name.
int32_t ContainerTarget(const FormatRow& format, bool dvd_ntsc_size) {
  if (!format.dvd) return kTargetByFileName;
  return dvd_ntsc_size ? kTargetDvdNtsc : kTargetDvd;
}
