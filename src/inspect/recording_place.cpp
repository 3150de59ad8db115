/*
 * Turns the GPS entries of an MDPM block into a RecordingPlace and formats it two ways. Fraction
 * decodes one entry's number, and Angle combines three of them with a reference letter into signed
 * degrees. PlaceInMdpm needs both angles before it adds the optional altitude.
 * FindPlaceInAccessUnit and ReadRecordingPlace hand PlaceInMdpm to the block walkers and keep its
 * latest result.
 */
#include "inspect/recording_place.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr uint8_t kLatitudeRef = 0xb1;
constexpr uint8_t kLatitude = 0xb2;  // degrees; minutes and seconds follow
constexpr uint8_t kLongitudeRef = 0xb5;
constexpr uint8_t kLongitude = 0xb6;
constexpr uint8_t kAltitudeRef = 0xb9;
constexpr uint8_t kAltitude = 0xba;

// The fraction an entry holds; none without the entry or with a zero denominator.
std::optional<double> Fraction(const MdpmEntries& entries, uint8_t tag) {
  const auto entry = entries.find(tag);
  if (entry == entries.end()) return std::nullopt;
  const auto& bytes = entry->second;
  // Big-endian: the bytes 0x01 0x2C give 300.
  const int numerator = bytes[0] << 8 | bytes[1];
  const int denominator = bytes[2] << 8 | bytes[3];
  if (denominator == 0) return std::nullopt;
  return static_cast<double>(numerator) / denominator;
}

// Degrees from the entries of degrees, minutes and seconds starting at `first`, signed by the
// reference entry: `negative` ('S' or 'W') makes it negative, `positive` keeps it.
std::optional<double> Angle(const MdpmEntries& entries, uint8_t reference, uint8_t first,
                            char positive, char negative, double limit) {
  const auto sign = entries.find(reference);
  if (sign == entries.end()) return std::nullopt;
  const char letter = static_cast<char>(sign->second[0]);
  if (letter != positive && letter != negative) return std::nullopt;
  const std::optional<double> degrees = Fraction(entries, first);
  const std::optional<double> minutes = Fraction(entries, first + 1);
  const std::optional<double> seconds = Fraction(entries, first + 2);
  if (!degrees || !minutes || !seconds) return std::nullopt;
  // Degrees 27/1, minutes 35/1 and seconds 2970/100 give 27 + 0.5833 + 0.00825 = 27.5916.
  const double angle = *degrees + *minutes / 60 + *seconds / 3600;
  // The magnitude is checked before the sign is applied, so a limit of 90 rejects a latitude past
  // either pole.
  if (angle > limit) return std::nullopt;
  return letter == negative ? -angle : angle;
}

}  // namespace

std::string RecordingPlace::Iso6709() const {
  char text[48];
  if (altitude) {
    // The widths count the sign and four decimals, so a latitude of 5.5 prints as +05.5000 and a
    // longitude of 86.564 as +086.5640.
    std::snprintf(text, sizeof text, "%+08.4f%+09.4f%+.1f/", latitude, longitude, *altitude);
  } else {
    std::snprintf(text, sizeof text, "%+08.4f%+09.4f/", latitude, longitude);
  }
  return text;
}

std::string RecordingPlace::Text() const {
  char text[64];
  const int length =
      std::snprintf(text, sizeof text, "%.4f\u00b0 %c, %.4f\u00b0 %c", std::fabs(latitude),
                    latitude < 0 ? 'S' : 'N', std::fabs(longitude), longitude < 0 ? 'W' : 'E');
  // The length snprintf gives counts both bytes of the UTF-8 degree sign.
  std::string place(text, static_cast<size_t>(length));
  // Altitude is rounded to whole metres, so 8849.6 shows as 8850 m.
  if (altitude) place += ", " + std::to_string(static_cast<long>(std::lround(*altitude))) + " m";
  return place;
}

std::optional<RecordingPlace> PlaceInMdpm(const MdpmEntries& entries) {
  const std::optional<double> latitude = Angle(entries, kLatitudeRef, kLatitude, 'N', 'S', 90);
  const std::optional<double> longitude = Angle(entries, kLongitudeRef, kLongitude, 'E', 'W', 180);
  if (!latitude || !longitude) return std::nullopt;
  // Altitude is kept even without the 0xB9 entry, and is then taken as above sea level.
  RecordingPlace place{*latitude, *longitude, Fraction(entries, kAltitude)};
  const auto below = entries.find(kAltitudeRef);
  // Only the value 1 in the altitude reference marks below sea level; any other value leaves the
  // altitude positive.
  if (place.altitude && below != entries.end() && below->second[0] == 1) {
    place.altitude = -*place.altitude;
  }
  return place;
}

std::optional<RecordingPlace> FindPlaceInAccessUnit(std::span<const uint8_t> access_unit) {
  std::optional<RecordingPlace> place;
  LookAtMdpmInAccessUnit(access_unit, [&](const MdpmEntries& entries) {
    place = PlaceInMdpm(entries);
    // Reports whether this block held a place; `place` keeps the latest block's result either way.
    return place.has_value();
  });
  return place;
}

std::optional<RecordingPlace> ReadRecordingPlace(const std::filesystem::path& path) {
  std::optional<RecordingPlace> place;
  LookAtRecordingMdpm(path, [&](const MdpmEntries& entries) {
    place = PlaceInMdpm(entries);
    return place.has_value();
  });
  return place;
}
