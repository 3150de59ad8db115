/*
 * Reads a clip information file, which begins with the "HDMV" tag and the addresses of its parts.
 * ReadClipFacts checks the tag, then reads the presentation times and the stream list, each with
 * its own copy of the reader, so damage in one part leaves the facts of the other in place.
 * ClipInfoHasEntryPoints follows the CPI address to the entry-point map and checks, stream by
 * stream, that both of its tables end inside the file. Neither reads the entry points themselves.
 */
#include "inspect/bdmv_clip_info.h"

#include <string>
#include <utility>

#include "inspect/byte_reader.h"

namespace {

// The low four bits of the CPI type field must hold this for the CPI to be an entry-point map.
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
  // A stream with either table empty counts as having no entry points, and that makes the whole
  // file fail.
  if (reader.failed() || coarse == 0 || fine == 0) return false;

  // A copy, so that `reader` stays at the next stream's 12-byte entry for the caller's loop.
  ByteReader tables = reader;
  tables.Seek(map_at + tables_at);
  // The tables begin with the fine table's address, counted from the tables' start; the coarse
  // table follows that address.
  const uint32_t fine_at = tables.U32();
  tables.Skip(coarse * kCoarseEntrySize);
  tables.Seek(map_at + tables_at + fine_at);
  tables.Skip(fine * kFineEntrySize);
  // Nothing in the tables is read; what counts is whether skipping over them left the copy failed.
  return !tables.failed();
}

struct Addresses {
  uint32_t sequence_at = 0;
  uint32_t program_at = 0;
};

std::optional<Addresses> ReadAddresses(ByteReader& reader) {
  const std::string type = reader.Text(4);
  reader.Skip(4);  // version
  // Braced initialisation reads the two words in order, so the sequence address is the first one.
  Addresses addresses{reader.U32(), reader.U32()};
  if (reader.failed() || type != "HDMV") return std::nullopt;
  return addresses;
}

// The first system-time sequence's start and the last one's end.
void ReadPresentationTimes(ByteReader reader, uint32_t at, ClipFacts& facts) {
  reader.Seek(at);
  reader.Skip(4 + 1);  // length, reserved
  const unsigned arrival_sequences = reader.U8();
  std::optional<uint32_t> start;
  std::optional<uint32_t> end;
  // Across all arrival sequences, the first system-time sequence sets start and each later one
  // overwrites end: sequences (1000, 5000) then (6000, 9000) give 1000 and 9000.
  for (unsigned arrival = 0; arrival < arrival_sequences && !reader.failed(); ++arrival) {
    reader.Skip(4);  // its first source packet
    const unsigned system_sequences = reader.U8();
    reader.Skip(1);  // the first one's id
    for (unsigned system = 0; system < system_sequences && !reader.failed(); ++system) {
      reader.Skip(2 + 4);  // PCR PID, first source packet
      const uint32_t sequence_start = reader.U32();
      const uint32_t sequence_end = reader.U32();
      if (!start) start = sequence_start;
      end = sequence_end;
    }
  }
  // A read that failed part way sets neither time, so start and end always come from one complete
  // pass.
  if (reader.failed() || !start) return;
  facts.presentation_start = start;
  facts.presentation_end = end;
}

void ReadStreams(ByteReader reader, uint32_t at, ClipFacts& facts) {
  reader.Seek(at);
  reader.Skip(4 + 1);  // length, reserved
  const unsigned programs = reader.U8();
  std::vector<ClipStream> streams;
  for (unsigned program = 0; program < programs && !reader.failed(); ++program) {
    reader.Skip(4 + 2);  // first source packet, program map PID
    const unsigned count = reader.U8();
    reader.Skip(1);  // groups
    for (unsigned index = 0; index < count && !reader.failed(); ++index) {
      const int pid = reader.U16();
      const unsigned coding_length = reader.U8();
      const size_t coding_at = reader.at();
      const int coding_type = coding_length > 0 ? reader.U8() : 0;
      // Only the coding information's first byte is read; seeking past its stated length puts the
      // reader on the next stream's PID, whatever the rest holds.
      reader.Seek(coding_at + coding_length);
      streams.push_back({pid, coding_type});
    }
  }
  // The list is kept only when all of it was read; called from ReadClipFacts, the streams
  // otherwise stay empty.
  if (!reader.failed()) facts.streams = std::move(streams);
}

}  // namespace

ClipFacts ReadClipFacts(std::span<const uint8_t> file) {
  ClipFacts facts;
  ByteReader reader(file);
  const std::optional<Addresses> addresses = ReadAddresses(reader);
  if (!addresses) return facts;
  // An address of zero means the file has no such part, and the facts it would give stay unset.
  if (addresses->sequence_at != 0) ReadPresentationTimes(reader, addresses->sequence_at, facts);
  if (addresses->program_at != 0) ReadStreams(reader, addresses->program_at, facts);
  return facts;
}

bool ClipInfoHasEntryPoints(std::span<const uint8_t> file) {
  ByteReader reader(file);
  const std::string type = reader.Text(4);
  reader.Skip(4 + 4 + 4);  // version, sequence and program information
  const uint32_t cpi_at = reader.U32();
  if (reader.failed() || type != "HDMV" || cpi_at == 0) return false;

  reader.Seek(cpi_at);
  const uint32_t length = reader.U32();
  // Only the low four bits are the type; addresses in the map count from just after this field.
  const int cpi_type = reader.U16() & 0x0f;
  const size_t map_at = reader.at();
  reader.Skip(1);
  const unsigned streams = reader.U8();
  if (reader.failed() || length == 0 || cpi_type != kEntryPointMap || streams == 0) return false;
  // Every listed stream must have both tables inside the file; the first one that does not makes
  // the answer false.
  for (unsigned index = 0; index < streams; ++index) {
    if (!StreamEntriesFit(reader, map_at)) return false;
  }
  return true;
}
