/*
 * Parses an "MPLS" playlist of a known version, whose header gives the addresses of the play item
 * list, the marks and the extension data. The play items and the marks must be read whole, with at
 * least one play item, or no playlist is returned. The extension only adds dates and is read from
 * the whole file at its own address.
 */
#include "inspect/bdmv_playlist.h"

#include "inspect/byte_reader.h"

namespace {

bool KnownVersion(const std::string& version) {
  return version == "0100" || version == "0200" || version == "0300";
}

std::optional<PlayItem> ReadPlayItem(ByteReader& reader) {
  const uint16_t length = reader.U16();
  // The length counts the bytes after itself; seeking to `next` skips the fields not read here, so
  // the following item starts in the right place.
  const size_t next = reader.at() + length;
  PlayItem item;
  item.clip_name = reader.Text(5);
  const std::string codec = reader.Text(4);
  reader.Skip(1);
  item.connection_condition = reader.U8() & 0x0f;
  reader.Skip(1);  // STC sequence
  item.in_time = reader.U32();
  item.out_time = reader.U32();
  reader.Seek(next);
  // An item whose out time is before its in time, or whose codec tag is not M2TS, makes the whole
  // list fail.
  if (reader.failed() || codec != "M2TS" || item.out_time < item.in_time) return std::nullopt;
  return item;
}

bool ReadPlayItems(ByteReader& reader, size_t list_at, std::vector<PlayItem>& items) {
  reader.Seek(list_at);
  reader.Skip(4 + 2);  // length, reserved
  const unsigned count = reader.U16();
  reader.Skip(2);  // sub-paths: AVCHD cameras write none, and they carry no pictures
  for (unsigned index = 0; index < count && !reader.failed(); ++index) {
    std::optional<PlayItem> item = ReadPlayItem(reader);
    if (!item) return false;
    items.push_back(std::move(*item));
  }
  return !reader.failed();
}

bool ReadMarks(ByteReader& reader, size_t marks_at, size_t play_items,
               std::vector<PlaylistMark>& marks) {
  reader.Seek(marks_at);
  reader.Skip(4);
  const unsigned count = reader.U16();
  for (unsigned index = 0; index < count && !reader.failed(); ++index) {
    reader.Skip(1);
    PlaylistMark mark;
    mark.type = reader.U8();
    mark.play_item = reader.U16();
    mark.time = reader.U32();
    reader.Skip(2 + 4);  // elementary stream, duration
    // A mark pointing past the play items is dropped and reading goes on: with two items, a mark
    // on item 2 is left out.
    if (mark.play_item < play_items) marks.push_back(mark);
  }
  return !reader.failed();
}

}  // namespace

std::optional<Playlist> ParsePlaylist(std::span<const uint8_t> file) {
  ByteReader reader(file);
  const std::string type = reader.Text(4);
  const std::string version = reader.Text(4);
  const uint32_t list_at = reader.U32();
  const uint32_t marks_at = reader.U32();
  const uint32_t extension_at = reader.U32();
  if (reader.failed() || type != "MPLS" || !KnownVersion(version)) return std::nullopt;

  Playlist playlist;
  // A list that reads without error but holds no play items is refused like a damaged one.
  if (!ReadPlayItems(reader, list_at, playlist.play_items) || playlist.play_items.empty() ||
      !ReadMarks(reader, marks_at, playlist.play_items.size(), playlist.marks)) {
    return std::nullopt;
  }
  // The dates are a bonus: a damaged extension leaves the recordings undated, not unread.
  if (extension_at != 0) playlist.extension = ReadPlaylistExtension(file, extension_at);
  return playlist;
}
