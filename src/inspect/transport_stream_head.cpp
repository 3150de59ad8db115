#include "inspect/transport_stream_head.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace {

constexpr uint8_t kSyncByte = 0x47;
constexpr size_t kPacketSize = 188;
// A 192-byte packet is a 4-byte arrival time stamp followed by a 188-byte packet.
constexpr size_t kTimestampedPacketSize = 192;
// Of the packets checked, at least three in four must start with the sync byte: the demuxer
// reads through a damaged one here and there, and by chance one packet in 256 of anything
// else would.
constexpr size_t kSyncedShare = 4;
constexpr size_t kSyncedOfShare = 3;
// A camera's file lines up at its first bytes: these are read before the whole stretch the
// demuxer would search, so that listing a card reads no more of an undamaged file than this.
constexpr size_t kUndamagedHeadBytes = 4 + kPacketsChecked * kTimestampedPacketSize;

// Whether the packets in `length` bytes, `stride` bytes apart with the first at `offset`,
// start with the sync byte, but for the odd damaged one; at least two whole packets are
// needed to tell.
bool SyncBytesAt(const uint8_t* bytes, size_t length, size_t stride, size_t offset) {
  size_t packets = 0;
  size_t synced = 0;
  for (size_t at = offset; at + kPacketSize <= length && packets < kPacketsChecked; at += stride) {
    ++packets;
    if (bytes[at] == kSyncByte) ++synced;
  }
  return packets >= 2 && synced * kSyncedShare >= packets * kSyncedOfShare;
}

// Up to `count` bytes from the file's start.
std::vector<uint8_t> ReadStart(const std::filesystem::path& file, size_t count) {
  std::vector<uint8_t> bytes(count);
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  bytes.resize(in ? count : static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

}  // namespace

bool LooksLikeTransportStream(const uint8_t* bytes, size_t length) {
  for (size_t start = 0; start < length && start < kResyncBytes; ++start) {
    if (bytes[start] != kSyncByte) continue;
    if (SyncBytesAt(bytes, length, kPacketSize, start) ||
        SyncBytesAt(bytes, length, kTimestampedPacketSize, start)) {
      return true;
    }
  }
  return false;
}

bool FileLooksLikeTransportStream(const std::filesystem::path& file) {
  std::vector<uint8_t> head = ReadStart(file, kUndamagedHeadBytes);
  if (LooksLikeTransportStream(head.data(), head.size())) return true;
  if (head.size() < kUndamagedHeadBytes) return false;  // the whole file was read
  head = ReadStart(file, kTransportStreamHeadBytes);
  return LooksLikeTransportStream(head.data(), head.size());
}
