#include "engine/recording_date.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "engine/mdpm_block.h"

namespace {

constexpr uint8_t kDateTagYear = 0x18;  // zone, century, year, month
constexpr uint8_t kDateTagTime = 0x19;  // day, hour, minute, second

// A two-digit BCD byte, or -1 when a digit is not one.
int FromBcd(uint8_t byte) {
  const int tens = byte >> 4;
  const int units = byte & 0x0f;
  return tens > 9 || units > 9 ? -1 : tens * 10 + units;
}

// The zone byte: bit 7 set means the clock was never set (MediaInfo shows no date then
// either), bit 6 is summer time (already counted in the hours), bit 5 the sign, bits 4-1 the
// whole hours and bit 0 an extra half hour.
std::optional<int> OffsetMinutes(uint8_t zone) {
  if (zone & 0x80) return std::nullopt;
  const int minutes = ((zone >> 1) & 0x0f) * 60 + (zone & 0x01) * 30;
  return zone & 0x20 ? -minutes : minutes;
}

std::optional<RecordingDate> DecodeDate(const uint8_t* year_entry, const uint8_t* time_entry) {
  const std::optional<int> offset = OffsetMinutes(year_entry[0]);
  const int century = FromBcd(year_entry[1]);
  const int year = FromBcd(year_entry[2]);
  if (!offset || century < 0 || year < 0) return std::nullopt;
  RecordingDate date;
  date.year = century * 100 + year;
  date.month = FromBcd(year_entry[3]);
  date.day = FromBcd(time_entry[0]);
  date.hour = FromBcd(time_entry[1]);
  date.minute = FromBcd(time_entry[2]);
  date.second = FromBcd(time_entry[3]);
  date.utc_offset_minutes = *offset;
  if (date.month < 1 || date.day < 1) return std::nullopt;
  const std::chrono::year_month_day calendar_day{
      std::chrono::year(date.year), std::chrono::month(static_cast<unsigned>(date.month)),
      std::chrono::day(static_cast<unsigned>(date.day))};
  if (!calendar_day.ok() || date.hour < 0 || date.hour > 23 || date.minute < 0 ||
      date.minute > 59 || date.second < 0 || date.second > 59) {
    return std::nullopt;
  }
  return date;
}

// The date in one MDPM block.
std::optional<RecordingDate> DateInMdpm(const MdpmEntries& entries) {
  const auto year = entries.find(kDateTagYear);
  const auto time = entries.find(kDateTagTime);
  if (year == entries.end() || time == entries.end()) return std::nullopt;
  return DecodeDate(year->second.data(), time->second.data());
}

// Shows `look_at` a look that keeps the first date it finds.
std::optional<RecordingDate> FirstDate(const std::function<bool(const MdpmLook&)>& look_at) {
  std::optional<RecordingDate> date;
  look_at([&](const MdpmEntries& entries) {
    date = DateInMdpm(entries);
    return date.has_value();
  });
  return date;
}

}  // namespace

std::string RecordingDate::Text() const {
  const int offset = std::abs(utc_offset_minutes);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d%c%02d:%02d", year, month, day,
                hour, minute, second, utc_offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return text;
}

std::string RecordingDate::IsoText() const {
  std::string text = Text();
  text[10] = 'T';
  return text;
}

std::chrono::system_clock::time_point RecordingDate::Instant() const {
  using namespace std::chrono;
  const sys_days date_day{year_month_day{std::chrono::year(this->year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))}};
  return date_day + hours(hour) + minutes(minute) + seconds(second) - minutes(utc_offset_minutes);
}

std::optional<RecordingDate> FindDateInSei(std::span<const uint8_t> sei_unit) {
  return FirstDate([&](const MdpmLook& look) { return LookAtMdpmInSei(sei_unit, look); });
}

std::optional<RecordingDate> FindDateInAccessUnit(std::span<const uint8_t> access_unit) {
  return FirstDate([&](const MdpmLook& look) { return LookAtMdpmInAccessUnit(access_unit, look); });
}

std::optional<RecordingDate> ReadRecordingDate(const std::filesystem::path& path) {
  return FirstDate([&](const MdpmLook& look) { return LookAtRecordingMdpm(path, look); });
}
