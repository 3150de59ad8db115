#pragma once

// The chapters of a result joined from several shots: one a shot, from its first picture, titled
// with when it was shot. Matroska and MP4 keep them (MP4 as a QuickTime chapter track and a Nero
// list); the other containers have nowhere to put them and are given none.

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;

struct ResultChapter {
  // Microseconds on the result's clock, whose first picture is at 0.
  int64_t start = 0;
  int64_t end = 0;
  std::string title;  // the shot's local time, "2021-01-17 17:33:17"
};

// Puts `chapters` into a new output's container before its header is written; false when the
// library could not hold them.
bool WriteResultChapters(const std::vector<ResultChapter>& chapters, AVFormatContext& container);
