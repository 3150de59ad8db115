/*
 * Finds a recording's camera date in MDPM blocks and works with it. Each finder hands one of the
 * MDPM search functions a look, built by FirstDate, that decodes entries 0x18 and 0x19 and ends
 * the search at the first block whose date decodes with a known zone. A RecordingDate is also
 * written as text, turned into a system-clock moment, or parsed from ISO text, which takes the
 * computer's zone when the text carries no offset.
 */
#include "inspect/recording_date.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "camera/camera_date.h"
#include "inspect/mdpm_block.h"

namespace {

constexpr uint8_t kDateTagYear = 0x18;  // zone, century, year, month
constexpr uint8_t kDateTagTime = 0x19;  // day, hour, minute, second

bool IsValid(const RecordingDate& date) {
  // Month and day are checked before the unsigned casts so that a negative value cannot wrap into
  // a large one; ok() then refuses days such as 30 February, or 29 February outside leap years.
  if (date.month < 1 || date.day < 1) return false;
  const std::chrono::year_month_day calendar_day{
      std::chrono::year(date.year), std::chrono::month(static_cast<unsigned>(date.month)),
      std::chrono::day(static_cast<unsigned>(date.day))};
  return calendar_day.ok() && date.hour >= 0 && date.hour <= 23 && date.minute >= 0 &&
         date.minute <= 59 && date.second >= 0 && date.second <= 59;
}

// East of UTC, the computer's own zone at that local time.
int LocalOffsetMinutes(const RecordingDate& date) {
  std::tm local{};
  local.tm_year = date.year - 1900;
  local.tm_mon = date.month - 1;
  local.tm_mday = date.day;
  local.tm_hour = date.hour;
  local.tm_min = date.minute;
  local.tm_sec = date.second;
  // A DST flag of -1 lets mktime decide whether summer time applies at that local moment; a time
  // it cannot place gives offset 0, that is UTC.
  local.tm_isdst = -1;
  if (std::mktime(&local) == -1) return 0;
  // tm_gmtoff is seconds east of UTC: 19800 gives 330 minutes.
  return static_cast<int>(local.tm_gmtoff / 60);
}

// The two entries hold the zone byte and the seven BCD bytes a card's playlist holds in one.
std::optional<RecordingDate> DecodeDate(const std::array<uint8_t, 4>& year_entry,
                                        const std::array<uint8_t, 4>& time_entry) {
  // The first entry's zone byte goes to DecodeShotDate on its own; its other three bytes and all
  // four of the second entry form the BCD run, in the entries' order.
  const std::array<uint8_t, kShotDateBytes> bcd{year_entry[1], year_entry[2], year_entry[3],
                                                time_entry[0], time_entry[1], time_entry[2],
                                                time_entry[3]};
  const std::optional<ShotDate> shot = DecodeShotDate(year_entry[0], bcd);
  // Without its zone the date is no moment; a camera whose clock was never set says so in the
  // zone byte, and MediaInfo shows no date for it either.
  if (!shot || !shot->utc_offset_minutes) return std::nullopt;
  RecordingDate date{shot->year, shot->month, shot->day, shot->hour, shot->minute, shot->second};
  date.utc_offset_minutes = *shot->utc_offset_minutes;
  return date;
}

// The date in one MDPM block.
std::optional<RecordingDate> DateInMdpm(const MdpmEntries& entries) {
  const auto year = entries.find(kDateTagYear);
  const auto time = entries.find(kDateTagTime);
  // Both tags must be present in the same block; a block with only one yields no date.
  if (year == entries.end() || time == entries.end()) return std::nullopt;
  return DecodeDate(year->second, time->second);
}

// Shows `look_at` a look that keeps the first date it finds.
std::optional<RecordingDate> FirstDate(const std::function<bool(const MdpmLook&)>& look_at) {
  std::optional<RecordingDate> date;
  // Every block seen overwrites `date`, and the search stops only when it holds a value, so a
  // search that ends without a hit returns nothing.
  look_at([&](const MdpmEntries& entries) {
    date = DateInMdpm(entries);
    return date.has_value();
  });
  return date;
}

}  // namespace

std::string RecordingDate::Text() const {
  // The sign is written apart from the absolute offset: -330 gives "-05:30".
  const int offset = std::abs(utc_offset_minutes);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d%c%02d:%02d", year, month, day,
                hour, minute, second, utc_offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return text;
}

std::string RecordingDate::IsoText() const {
  std::string text = Text();
  // Position 10 is the space between date and time in Text(), which holds for four-digit years.
  text[10] = 'T';
  return text;
}

std::chrono::system_clock::time_point RecordingDate::Instant() const {
  using namespace std::chrono;
  const sys_days date_day{year_month_day{std::chrono::year(this->year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))}};
  // Subtracting the offset turns local time into UTC: 17:33:17 at +05:30 is 12:03:17 UTC. The
  // fields are not validated here.
  return date_day + hours(hour) + minutes(minute) + seconds(second) - minutes(utc_offset_minutes);
}

std::optional<RecordingDate> FindDateInSei(std::span<const uint8_t> sei_unit) {
  return FirstDate([&](const MdpmLook& look) { return LookAtMdpmInSei(sei_unit, look); });
}

std::optional<RecordingDate> FindDateInAccessUnit(std::span<const uint8_t> access_unit) {
  return FirstDate([&](const MdpmLook& look) { return LookAtMdpmInAccessUnit(access_unit, look); });
}

std::optional<RecordingDate> ParseIsoDate(const std::string& text) {
  RecordingDate date;
  char sign = 0;
  int offset_hours = 0;
  int offset_minutes = 0;
  int consumed = 0;
  // %n records how far the six date and time numbers reached and is not counted in `fields`;
  // `consumed` decides below whether the text ends there or carries an offset after it.
  const int fields = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n%c%2d:%2d", &date.year,
                                 &date.month, &date.day, &date.hour, &date.minute, &date.second,
                                 &consumed, &sign, &offset_hours, &offset_minutes);
  // Six numbers and nothing after them is the form without a zone; any other trailing text makes
  // `fields` differ from 6, or fails the length check.
  if (fields == 6 && static_cast<size_t>(consumed) == text.size()) {
    if (!IsValid(date)) return std::nullopt;
    date.utc_offset_minutes = LocalOffsetMinutes(date);
    return date;
  }
  // The offset must be exactly six characters, "+05:30", with nothing after it. The negative
  // checks refuse an offset such as "+-5:30", which %2d would read as -5.
  if (fields != 9 || (sign != '+' && sign != '-') || offset_hours > 14 || offset_minutes > 59 ||
      offset_hours < 0 || offset_minutes < 0 || text.size() != static_cast<size_t>(consumed) + 6) {
    return std::nullopt;
  }
  // For example "-05:30" gives -330 minutes.
  const int offset = offset_hours * 60 + offset_minutes;
  date.utc_offset_minutes = sign == '-' ? -offset : offset;
  if (!IsValid(date)) return std::nullopt;
  return date;
}

std::optional<RecordingDate> ReadRecordingDate(const std::filesystem::path& path) {
  return FirstDate([&](const MdpmLook& look) { return LookAtRecordingMdpm(path, look); });
}
