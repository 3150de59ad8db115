#include "camera/camera_date.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// A two-digit BCD byte, or -1 when a digit is not one.
int FromBcd(uint8_t byte) {
  const int tens = byte >> 4;
  const int units = byte & 0x0f;
  return tens > 9 || units > 9 ? -1 : tens * 10 + units;
}

// Bit 6 is summer time, already counted in the hours; bit 5 the sign (west of UTC), bits 4-1
// the whole hours and bit 0 an extra half hour. Hours of 0xF, or bit 7, say the camera did not
// know its zone: read as hours, 0xF would put the clock 15 hours from UTC, where no zone is.
std::optional<int> OffsetMinutes(uint8_t zone) {
  const int hours = (zone >> 1) & 0x0f;
  if ((zone & 0x80) || hours == 0x0f) return std::nullopt;
  const int minutes = hours * 60 + (zone & 0x01) * 30;
  return zone & 0x20 ? -minutes : minutes;
}

bool IsRealDate(const ShotDate& date) {
  if (date.year == 0 || date.month < 1 || date.month > 12 || date.day < 1) return false;
  const std::chrono::year_month_day day{std::chrono::year(date.year),
                                        std::chrono::month(static_cast<unsigned>(date.month)),
                                        std::chrono::day(static_cast<unsigned>(date.day))};
  return day.ok() && date.hour <= 23 && date.minute <= 59 && date.second <= 59;
}

}  // namespace

std::string ShotDate::IsoText() const {
  char text[40];
  int written = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day,
                              hour, minute, second);
  if (utc_offset_minutes) {
    const int offset = std::abs(*utc_offset_minutes);
    std::snprintf(text + written, sizeof text - static_cast<size_t>(written), "%c%02d:%02d",
                  *utc_offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
  }
  return text;
}

std::optional<ShotDate> DecodeShotDate(uint8_t zone, std::span<const uint8_t> bcd) {
  if (bcd.size() < kShotDateBytes) return std::nullopt;
  int digits[kShotDateBytes];
  for (size_t index = 0; index < kShotDateBytes; ++index) {
    digits[index] = FromBcd(bcd[index]);
    if (digits[index] < 0) return std::nullopt;
  }
  ShotDate date;
  date.year = digits[0] * 100 + digits[1];
  date.month = digits[2];
  date.day = digits[3];
  date.hour = digits[4];
  date.minute = digits[5];
  date.second = digits[6];
  date.utc_offset_minutes = OffsetMinutes(zone);
  if (!IsRealDate(date)) return std::nullopt;
  return date;
}
