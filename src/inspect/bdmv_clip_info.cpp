#include "inspect/bdmv_clip_info.h"

#include <string>

#include "inspect/byte_reader.h"

namespace {

constexpr int kEntryPointMap = 1;
constexpr size_t kCoarseEntrySize = 8;
constexpr size_t kFineEntrySize = 4;

// One stream's entry in the map: the coarse and the fine tables must both fit in the file.
bool StreamEntriesFit(ByteReader& reader, size_t map_at) {
  reader.Skip(2);  // PID
  const uint32_t counts = reader.U32();
  const uint32_t more = reader.U16();
  const uint32_t tables_at = reader.U32();
  // 10 reserved bits, the stream type (4), 16 bits of coarse count, 18 of fine count.
  const uint32_t coarse = (counts >> 2) & 0xffff;
  const uint32_t fine = (counts & 0x3) << 16 | more;
  if (reader.failed() || coarse == 0 || fine == 0) return false;

  ByteReader tables = reader;
  tables.Seek(map_at + tables_at);
  const uint32_t fine_at = tables.U32();
  tables.Skip(coarse * kCoarseEntrySize);
  tables.Seek(map_at + tables_at + fine_at);
  tables.Skip(fine * kFineEntrySize);
  return !tables.failed();
}

}  // namespace

bool ClipInfoHasEntryPoints(std::span<const uint8_t> file) {
  ByteReader reader(file);
  const std::string type = reader.Text(4);
  reader.Skip(4 + 4 + 4);  // version, sequence and program information
  const uint32_t cpi_at = reader.U32();
  if (reader.failed() || type != "HDMV" || cpi_at == 0) return false;

  reader.Seek(cpi_at);
  const uint32_t length = reader.U32();
  const int cpi_type = reader.U16() & 0x0f;
  const size_t map_at = reader.at();
  reader.Skip(1);
  const unsigned streams = reader.U8();
  if (reader.failed() || length == 0 || cpi_type != kEntryPointMap || streams == 0) return false;
  for (unsigned index = 0; index < streams; ++index) {
    if (!StreamEntriesFit(reader, map_at)) return false;
  }
  return true;
}
