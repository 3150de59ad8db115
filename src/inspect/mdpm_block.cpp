#include "inspect/mdpm_block.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "inspect/local_input.h"

namespace {

struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

constexpr std::array<uint8_t, 16> kMdpmUuid = {0x17, 0xee, 0x8c, 0x60, 0xf8, 0x4d, 0x11, 0xd9,
                                               0x8c, 0xd6, 0x08, 0x00, 0x20, 0x0c, 0x9a, 0x66};
constexpr std::array<uint8_t, 4> kMdpmName = {'M', 'D', 'P', 'M'};
constexpr int kUserDataUnregistered = 5;
constexpr int kSeiNalType = 6;
constexpr size_t kMdpmEntrySize = 5;

// How far into a recording the block is looked for.
constexpr int64_t kMaxBytesRead = 8 << 20;
constexpr double kMaxSecondsRead = 5.0;
constexpr int kMaxPacketsRead = 4000;

using Bytes = std::span<const uint8_t>;

// The raw byte sequence payload: every 0x03 that follows two zero bytes was put in only so
// that the payload could not mimic a start code.
std::vector<uint8_t> WithoutEmulationPrevention(Bytes escaped) {
  std::vector<uint8_t> raw;
  raw.reserve(escaped.size());
  int zeros = 0;
  for (uint8_t byte : escaped) {
    if (zeros >= 2 && byte == 0x03) {
      zeros = 0;
      continue;
    }
    raw.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return raw;
}

// The entries of a user-data message's payload; none when it is no MDPM block.
std::optional<MdpmEntries> EntriesInUserData(Bytes payload) {
  constexpr size_t kHeader = kMdpmUuid.size() + kMdpmName.size() + 1;
  if (payload.size() < kHeader ||
      !std::equal(kMdpmUuid.begin(), kMdpmUuid.end(), payload.begin()) ||
      !std::equal(kMdpmName.begin(), kMdpmName.end(), payload.begin() + kMdpmUuid.size())) {
    return std::nullopt;
  }
  const size_t count = payload[kHeader - 1];
  const size_t fitting = (payload.size() - kHeader) / kMdpmEntrySize;
  MdpmEntries entries;
  for (size_t index = 0; index < std::min(count, fitting); ++index) {
    const uint8_t* entry = payload.data() + kHeader + index * kMdpmEntrySize;
    entries.try_emplace(entry[0], std::array<uint8_t, 4>{entry[1], entry[2], entry[3], entry[4]});
  }
  return entries;
}

// One of the sizes and types that open an SEI message: a run of 0xFF bytes, each adding 255,
// and a last byte. False when the payload ends first.
bool ReadSeiNumber(const std::vector<uint8_t>& raw, size_t& at, size_t& number) {
  number = 0;
  while (at < raw.size() && raw[at] == 0xff) {
    number += 255;
    ++at;
  }
  if (at >= raw.size()) return false;
  number += raw[at++];
  return true;
}

// Where the next start code (00 00 01) begins at or after `from`, or the end.
size_t NextStartCode(Bytes data, size_t from) {
  for (size_t at = from; at + 2 < data.size(); ++at) {
    if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) return at;
  }
  return data.size();
}

}  // namespace

bool LookAtMdpmInSei(std::span<const uint8_t> sei_unit, const MdpmLook& look) {
  std::vector<uint8_t> raw = WithoutEmulationPrevention(sei_unit);
  // Zero bytes may trail a unit, and the last byte left is the stop bit.
  while (!raw.empty() && raw.back() == 0) raw.pop_back();
  if (!raw.empty() && raw.back() == 0x80) raw.pop_back();
  size_t at = 0;
  while (at < raw.size()) {
    size_t type = 0;
    size_t size = 0;
    if (!ReadSeiNumber(raw, at, type) || !ReadSeiNumber(raw, at, size)) return false;
    if (size > raw.size() - at) return false;
    if (type == kUserDataUnregistered) {
      const std::optional<MdpmEntries> entries = EntriesInUserData(Bytes(raw).subspan(at, size));
      if (entries && look(*entries)) return true;
    }
    at += size;
  }
  return false;
}

bool LookAtMdpmInAccessUnit(std::span<const uint8_t> access_unit, const MdpmLook& look) {
  size_t start = NextStartCode(access_unit, 0);
  while (start < access_unit.size()) {
    const size_t header = start + 3;
    const size_t end = NextStartCode(access_unit, header);
    if (header < end && (access_unit[header] & 0x1f) == kSeiNalType &&
        LookAtMdpmInSei(access_unit.subspan(header + 1, end - header - 1), look)) {
      return true;
    }
    start = end;
  }
  return false;
}

bool LookAtRecordingMdpm(const std::filesystem::path& path, const MdpmLook& look) {
  const LocalInputPtr container = OpenLocalInput(path);
  if (!container) return false;
  AVFormatContext* context = container.get();
  const PacketPtr packet(av_packet_alloc());
  if (!packet) return false;
  std::optional<double> first_seconds;
  for (int read = 0; read < kMaxPacketsRead; ++read) {
    if (av_read_frame(context, packet.get()) < 0) break;
    const AVStream& stream = *context->streams[packet->stream_index];
    bool found = false;
    double seconds_read = 0.0;
    if (stream.codecpar->codec_id == AV_CODEC_ID_H264 && packet->data) {
      found = LookAtMdpmInAccessUnit({packet->data, static_cast<size_t>(packet->size)}, look);
      if (packet->dts != AV_NOPTS_VALUE) {
        const double seconds = packet->dts * av_q2d(stream.time_base);
        if (!first_seconds) first_seconds = seconds;
        seconds_read = seconds - *first_seconds;
      }
    }
    av_packet_unref(packet.get());
    if (found) return true;
    if (seconds_read > kMaxSecondsRead) break;
    if (context->pb && avio_tell(context->pb) > kMaxBytesRead) break;
  }
  return false;
}
