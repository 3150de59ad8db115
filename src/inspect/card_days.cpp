#include "inspect/card_days.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

namespace {

// "2024-06-01" from "2024-06-01T10:15:00+02:00": the day on the camera's clock, where it was.
std::string DayOf(const std::string& recorded_at) {
  return recorded_at.size() >= 10 ? recorded_at.substr(0, 10) : std::string();
}

std::string LocalDay(time_t seconds) {
  std::tm parts{};
  localtime_r(&seconds, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

}  // namespace

std::string CardDaysName(const CardScan& scan, const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> days;
  for (const Recording& recording : scan.recordings) {
    if (const std::string day = DayOf(recording.recorded_at); !day.empty()) days.push_back(day);
  }
  if (days.empty()) {
    for (const std::filesystem::path& file : files) {
      struct stat facts {};
      if (lstat(file.c_str(), &facts) == 0) days.push_back(LocalDay(facts.st_mtime));
    }
  }
  if (days.empty()) return {};
  const auto [first, last] = std::minmax_element(days.begin(), days.end());
  // An en dash between blanks, as a range of days is written.
  return *first == *last ? *first : *first + " \u2013 " + *last;
}
