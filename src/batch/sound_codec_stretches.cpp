/*
 * Scans an MPEG transport stream packet by packet for the places where its program map table names
 * a new stream type for the sound, and turns them into byte ranges that can be decoded one by one.
 * SoundStretches follows the tables in order: the program association table gives the map table's
 * PID, and the map table gives the sound's PID and type. The first PES time stamp after each
 * change is kept. StretchesOfFiles makes byte ranges of these for every file, ChangesCodec says
 * whether there is more than one codec, PlayingLength measures a stretch by the 90 kHz clock, and
 * CopyByteRange cuts a range into a file of its own.
 */
#include "batch/sound_codec_stretches.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>

namespace {

constexpr size_t kTsPacket = 188;
constexpr uint8_t kSyncByte = 0x47;

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

// The stream types of the sounds cameras record: MPEG audio, AAC, LPCM, AC-3 and its kin.
bool IsSoundType(int stream_type) {
  switch (stream_type) {
    case 0x03:
    case 0x04:
    case 0x0F:
    case 0x11:
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x84:
    case 0x85:
    case 0x86:
    case 0x87:
      return true;
    default:
      return false;
  }
}

// A Blu-ray file puts four bytes of time before each packet.
size_t PrefixBytes(std::FILE* file) {
  std::array<uint8_t, 2 * 192> start{};
  // Two packets are read so that a match is not luck: sync bytes at 0 and 188 mean plain 188-byte
  // packets, and at 4 and 196 mean 192-byte packets with a time prefix. A file shorter than 384
  // bytes counts as having no prefix.
  if (std::fread(start.data(), 1, start.size(), file) < start.size()) return 0;
  std::rewind(file);
  if (start[0] == kSyncByte && start[kTsPacket] == kSyncByte) return 0;
  if (start[4] == kSyncByte && start[4 + 192] == kSyncByte) return 4;
  return 0;
}

struct Packet {
  int pid = 0;
  bool unit_start = false;
  const uint8_t* payload = nullptr;
  size_t payload_bytes = 0;
};

std::optional<Packet> ReadPacket(const std::array<uint8_t, kTsPacket>& bytes) {
  if (bytes[0] != kSyncByte) return std::nullopt;
  Packet packet;
  // The PID is 13 bits: the low five bits of byte 1, then all of byte 2.
  packet.pid = (bytes[1] & 0x1F) << 8 | bytes[2];
  packet.unit_start = bytes[1] & 0x40;
  size_t start = 4;
  // Adaptation field control: 2 is an adaptation field with no payload, and 3 is an adaptation
  // field, whose length is in byte 4, followed by a payload.
  const int adaptation = bytes[3] >> 4 & 3;
  if (adaptation == 2) return packet;
  if (adaptation == 3) start += 1 + bytes[4];
  if (start >= kTsPacket) return packet;
  packet.payload = bytes.data() + start;
  packet.payload_bytes = kTsPacket - start;
  return packet;
}

// A table section that starts in this packet and ends in it; null otherwise. Program tables
// of a recording are short enough for one packet.
const uint8_t* Section(const Packet& packet, size_t& length) {
  if (!packet.unit_start || packet.payload_bytes < 1) return nullptr;
  // The pointer field skips to where the section starts. section_length counts only the bytes
  // after itself, hence the 3 for the header. Twelve bytes is the fixed header plus the CRC.
  const size_t pointer = packet.payload[0];
  if (1 + pointer + 3 > packet.payload_bytes) return nullptr;
  const uint8_t* section = packet.payload + 1 + pointer;
  length = 3 + ((section[1] & 0x0F) << 8 | section[2]);
  if (1 + pointer + length > packet.payload_bytes || length < 12) return nullptr;
  return section;
}

int ProgramTablePid(const uint8_t* pat, size_t length) {
  // Each entry is 4 bytes, from byte 8 up to the trailing CRC. Program 0 names the network PID and
  // is skipped, so the first real program's map PID is taken.
  for (size_t at = 8; at + 4 <= length - 4; at += 4) {
    const int program = pat[at] << 8 | pat[at + 1];
    if (program != 0) return (pat[at + 2] & 0x1F) << 8 | pat[at + 3];
  }
  return -1;
}

struct SoundEntry {
  int pid = -1;
  int stream_type = 0;
};

// The first sound stream the program table names, or the one with `pid` when it is given.
SoundEntry SoundIn(const uint8_t* pmt, size_t length, int pid) {
  const size_t info = (pmt[10] & 0x0F) << 8 | pmt[11];
  // program_info_length skips the program's descriptors. Each stream entry is 5 bytes plus its own
  // descriptors. Once a PID is chosen, that PID is followed whatever type the table later gives
  // it.
  for (size_t at = 12 + info; at + 5 <= length - 4;) {
    const int type = pmt[at];
    const int es_pid = (pmt[at + 1] & 0x1F) << 8 | pmt[at + 2];
    if (pid < 0 ? IsSoundType(type) : es_pid == pid) return {es_pid, type};
    at += 5 + ((pmt[at + 3] & 0x0F) << 8 | pmt[at + 4]);
  }
  return {};
}

// The presentation time of a PES packet that starts in this packet and carries one.
std::optional<int64_t> PesPresentationTime(const Packet& packet) {
  if (!packet.unit_start || packet.payload_bytes < 14) return std::nullopt;
  const uint8_t* pes = packet.payload;
  if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || !(pes[7] & 0x80)) return std::nullopt;
  // The 33-bit PTS is spread over five bytes between marker bits. The flag in byte 7 says whether
  // one is present.
  return int64_t{pes[9] & 0x0E} << 29 | int64_t{pes[10]} << 22 | int64_t{pes[11] & 0xFE} << 14 |
         int64_t{pes[12]} << 7 | pes[13] >> 1;
}

constexpr int64_t kClockWrap = int64_t{1} << 33;
// A stretch that plays longer than this by its clock has a broken one.
constexpr int64_t kLongestStretch = int64_t{90000} * 3600 * 12;

}  // namespace

int64_t PlayingLength(const FileStretch& stretch, const FileStretch& next) {
  if (stretch.first_pts < 0 || next.first_pts < 0) return 0;
  // The difference is taken modulo 2^33, so a clock that wraps between stretches still gives a
  // positive count. ticks * 100 / 9 turns 90 kHz ticks into microseconds: 90000 ticks give
  // 1000000.
  const int64_t ticks =
      ((next.first_pts - stretch.first_pts) % kClockWrap + kClockWrap) % kClockWrap;
  return ticks > 0 && ticks < kLongestStretch ? ticks * 100 / 9 : 0;
}

std::vector<SoundStretch> SoundStretches(const std::filesystem::path& recording) {
  std::vector<SoundStretch> stretches;
  File file(std::fopen(recording.c_str(), "rb"));
  if (!file) return stretches;
  const size_t prefix = PrefixBytes(file.get());
  std::array<uint8_t, kTsPacket> bytes{};
  int pmt_pid = -1;
  SoundEntry sound;
  int64_t last_pat = 0;
  // position counts the prefix too, so offsets are file offsets.
  for (int64_t position = 0;; position += static_cast<int64_t>(prefix + kTsPacket)) {
    if (prefix > 0 && std::fseek(file.get(), static_cast<long>(prefix), SEEK_CUR) != 0) break;
    if (std::fread(bytes.data(), 1, kTsPacket, file.get()) < kTsPacket) break;
    const std::optional<Packet> packet = ReadPacket(bytes);
    if (!packet) continue;  // damage: the stretches stay as far as they were found
    size_t length = 0;
    const uint8_t* section = nullptr;
    // The last association table's position is remembered, so a new stretch starts at the tables
    // before the map table that names its codec.
    if (packet->pid == 0 && (section = Section(*packet, length)) && section[0] == 0x00) {
      pmt_pid = ProgramTablePid(section, length);
      last_pat = position;
    } else if (packet->pid == pmt_pid && (section = Section(*packet, length)) &&
               section[0] == 0x02) {
      const SoundEntry entry = SoundIn(section, length, sound.pid);
      // Repeated map tables with the same type are skipped. At first sound.stream_type is 0, so
      // the first sound found opens a stretch at byte 0.
      if (entry.pid < 0 || entry.stream_type == sound.stream_type) continue;
      // Any other type is another codec: private data (0x06) carries AAC and AC-3 too.
      stretches.push_back({stretches.empty() ? 0 : last_pat, entry.stream_type});
      sound = entry;
    } else if (packet->pid == sound.pid && !stretches.empty() && stretches.back().first_pts < 0) {
      if (const std::optional<int64_t> pts = PesPresentationTime(*packet)) {
        stretches.back().first_pts = *pts;
      }
    }
  }
  // With no tables found, a single stretch of type 0 covers the whole file.
  if (stretches.empty()) stretches.push_back({});
  return stretches;
}

std::vector<FileStretch> StretchesOfFiles(const std::vector<std::filesystem::path>& files) {
  std::vector<FileStretch> all;
  for (const std::filesystem::path& file : files) {
    std::error_code error;
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(file, error));
    const std::vector<SoundStretch> stretches = SoundStretches(file);
    // A file that cannot be sized empties the whole list.
    if (error || stretches.empty()) return {};
    for (size_t index = 0; index < stretches.size(); ++index) {
      // Each stretch ends where the next begins, or at the end of the file. Stretches at 0 and
      // 5000000 in a 9000000-byte file become [0, 5000000) and [5000000, 9000000).
      const int64_t end = index + 1 < stretches.size() ? stretches[index + 1].offset : bytes;
      all.push_back({file, stretches[index].offset, end, stretches[index].stream_type,
                     stretches[index].first_pts});
    }
  }
  return all;
}

bool ChangesCodec(const std::vector<FileStretch>& stretches) {
  // A file whose tables were not found tells no codec of its own.
  int first_type = 0;
  for (const FileStretch& stretch : stretches) {
    // Type 0 comes from a file without readable tables.
    if (stretch.stream_type == 0) continue;
    if (first_type == 0) first_type = stretch.stream_type;
    if (stretch.stream_type != first_type) return true;
  }
  return false;
}

bool CopyByteRange(const std::filesystem::path& from, int64_t offset, int64_t count,
                   const std::filesystem::path& to) {
  File source(std::fopen(from.c_str(), "rb"));
  File copy(std::fopen(to.c_str(), "wb"));
  if (!source || !copy || std::fseek(source.get(), static_cast<long>(offset), SEEK_SET) != 0) {
    return false;
  }
  std::array<char, 1 << 16> buffer;
  for (int64_t left = count; left > 0;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(left, buffer.size()));
    const size_t read = std::fread(buffer.data(), 1, want, source.get());
    if (read == 0 || std::fwrite(buffer.data(), 1, read, copy.get()) != read) break;
    left -= static_cast<int64_t>(read);
  }
  // copy is closed here so that a failed final write of its buffer is reported.
  return !std::ferror(source.get()) && std::fclose(copy.release()) == 0;
}
