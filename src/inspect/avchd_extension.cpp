#include "inspect/avchd_extension.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "inspect/byte_reader.h"

namespace {

constexpr uint16_t kAvchdExtensionId = 0x1000;
constexpr size_t kPlaylistMetaAt = 40;  // after "PLEX", two addresses and reserved bytes
constexpr size_t kMetaZoneAt = 14;      // length, maker, model, reserved, thumbnail index
constexpr size_t kMarkRecordSize = 66;
constexpr size_t kMarkZoneAt = 10;  // maker, model, reserved, flags, thumbnail index
constexpr size_t kDateSize = 7;

// A two-digit BCD byte, or -1 when a digit is not one.
int FromBcd(uint8_t byte) {
  const int tens = byte >> 4;
  const int units = byte & 0x0f;
  return tens > 9 || units > 9 ? -1 : tens * 10 + units;
}

// Bit 6 is summer time, already counted in the hours; bit 5 the sign (west of UTC), bits 4-1
// the whole hours and bit 0 an extra half hour. Hours of 0xF, or bit 7, say the camera did not
// know its zone.
std::optional<int> OffsetMinutes(uint8_t zone) {
  const int hours = (zone >> 1) & 0x0f;
  if ((zone & 0x80) || hours == 0x0f) return std::nullopt;
  const int minutes = hours * 60 + (zone & 0x01) * 30;
  return zone & 0x20 ? -minutes : minutes;
}

// The span of the extension entry of the given ID, inside the file; empty when there is none.
// Addresses in the extension data count from its own start.
std::span<const uint8_t> ExtensionEntry(std::span<const uint8_t> file, size_t start, uint16_t id) {
  ByteReader reader(file);
  reader.Seek(start);
  const uint32_t length = reader.U32();
  reader.Skip(4 + 3);  // the data blocks' start address, reserved bytes
  const unsigned entries = reader.U8();
  if (reader.failed() || length == 0) return {};
  for (unsigned index = 0; index < entries && !reader.failed(); ++index) {
    const uint16_t entry_id = reader.U16();
    reader.Skip(2);
    const uint32_t entry_start = reader.U32();
    const uint32_t entry_length = reader.U32();
    if (reader.failed() || entry_id != id) continue;
    if (entry_start > file.size() - start || entry_length > file.size() - start - entry_start) {
      return {};
    }
    return file.subspan(start + entry_start, entry_length);
  }
  return {};
}

std::optional<ShotDate> DateAt(std::span<const uint8_t> block, size_t zone_at) {
  if (zone_at > block.size() || block.size() - zone_at < 1 + kDateSize) return std::nullopt;
  return DecodeShotDate(block[zone_at], block.subspan(zone_at + 1, kDateSize));
}

std::vector<std::optional<ShotDate>> MarkDates(std::span<const uint8_t> plex, size_t marks_at) {
  std::vector<std::optional<ShotDate>> dates;
  ByteReader reader(plex);
  reader.Seek(marks_at);
  reader.Skip(4);  // length
  const unsigned count = reader.U16();
  if (reader.failed()) return dates;
  for (unsigned index = 0; index < count; ++index) {
    const std::span<const uint8_t> record = reader.Bytes(kMarkRecordSize);
    if (reader.failed()) break;
    dates.push_back(DateAt(record, kMarkZoneAt));
  }
  return dates;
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
  if (bcd.size() < kDateSize) return std::nullopt;
  int digits[kDateSize];
  for (size_t index = 0; index < kDateSize; ++index) {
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
  if (date.year == 0 || date.month < 1 || date.month > 12 || date.day < 1) return std::nullopt;
  const std::chrono::year_month_day day{std::chrono::year(date.year),
                                        std::chrono::month(static_cast<unsigned>(date.month)),
                                        std::chrono::day(static_cast<unsigned>(date.day))};
  if (!day.ok() || date.hour > 23 || date.minute > 59 || date.second > 59) return std::nullopt;
  return date;
}

std::optional<PlaylistExtension> ReadPlaylistExtension(std::span<const uint8_t> file,
                                                       size_t start) {
  const std::span<const uint8_t> plex = ExtensionEntry(file, start, kAvchdExtensionId);
  ByteReader reader(plex);
  const std::string type = reader.Text(4);
  reader.Skip(4);
  const uint32_t marks_at = reader.U32();
  if (reader.failed() || type != "PLEX") return std::nullopt;

  PlaylistExtension extension;
  if (kPlaylistMetaAt <= plex.size()) {
    extension.playlist_date = DateAt(plex.subspan(kPlaylistMetaAt), kMetaZoneAt);
  }
  if (marks_at != 0) extension.mark_dates = MarkDates(plex, marks_at);
  return extension;
}
