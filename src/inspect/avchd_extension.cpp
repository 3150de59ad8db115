#include "inspect/avchd_extension.h"

#include "inspect/byte_reader.h"

namespace {

constexpr uint16_t kAvchdExtensionId = 0x1000;
constexpr size_t kPlaylistMetaAt = 40;  // after "PLEX", two addresses and reserved bytes
constexpr size_t kMetaZoneAt = 14;      // length, maker, model, reserved, thumbnail index
constexpr size_t kMarkRecordSize = 66;
constexpr size_t kMarkZoneAt = 10;  // maker, model, reserved, flags, thumbnail index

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
  if (zone_at > block.size() || block.size() - zone_at < 1 + kShotDateBytes) return std::nullopt;
  return DecodeShotDate(block[zone_at], block.subspan(zone_at + 1, kShotDateBytes));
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
