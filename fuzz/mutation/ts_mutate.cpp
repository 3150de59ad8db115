// Writes a damaged copy of a transport stream, the kinds of damage a card, a copy or a camera's
// clock can do, so that the converter can be run on many of them (scripts/mutate).
//
//   ts_mutate KIND SEED SOURCE RESULT
//
// The same kind, seed and source give the same result. Kinds: see kKinds below.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t kSyncByte = 0x47;
constexpr int64_t kClockRate = 90000;             // PTS, DTS and PCR base ticks a second
constexpr int64_t kClockWrap = int64_t{1} << 33;  // the 33-bit time stamp

// One packet's place in the file and what its header says.
struct Packet {
  size_t start = 0;  // of the 188 bytes, after any 4-byte arrival time
  int pid = 0;
  bool unit_start = false;
  size_t payload = 0;  // offset in the file, or 0 for none
};

struct Stream {
  Bytes bytes;
  size_t packet_size = 188;  // 192 for camcorder files
  size_t header = 0;         // 4 for camcorder files
  std::vector<Packet> packets;
};

size_t PacketSize(const Bytes& bytes) {
  for (size_t size : {size_t{192}, size_t{188}}) {
    const size_t sync = size == 192 ? 4 : 0;
    if (bytes.size() > 2 * size && bytes[sync] == kSyncByte && bytes[sync + size] == kSyncByte) {
      return size;
    }
  }
  return 188;
}

void IndexPackets(Stream& stream) {
  stream.packet_size = PacketSize(stream.bytes);
  stream.header = stream.packet_size - 188;
  stream.packets.clear();
  for (size_t at = 0; at + stream.packet_size <= stream.bytes.size(); at += stream.packet_size) {
    const size_t start = at + stream.header;
    const uint8_t* p = &stream.bytes[start];
    if (p[0] != kSyncByte) continue;
    Packet packet{start, ((p[1] & 0x1f) << 8) | p[2], (p[1] & 0x40) != 0, 0};
    const int adaptation = (p[3] >> 4) & 3;
    size_t offset = 4;
    if (adaptation & 2) offset += 1 + p[4];
    if ((adaptation & 1) && offset < 188) packet.payload = start + offset;
    stream.packets.push_back(packet);
  }
}

// The stream id of a packet that starts a PES packet, or -1.
int PesStreamId(const Stream& stream, const Packet& packet) {
  if (!packet.unit_start || packet.payload == 0 || packet.payload + 9 > packet.start + 188) {
    return -1;
  }
  const uint8_t* pes = &stream.bytes[packet.payload];
  if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1) return -1;
  return pes[3];
}

bool IsPicture(int stream_id) {
  return stream_id >= 0xe0 && stream_id <= 0xef;
}
bool IsSound(int stream_id) {
  return stream_id == 0xbd || stream_id == 0xfd || (stream_id >= 0xc0 && stream_id <= 0xdf);
}

int64_t ReadStamp(const uint8_t* p) {
  return (int64_t{p[0] & 0x0e} << 29) | (int64_t{p[1]} << 22) | (int64_t{p[2] & 0xfe} << 14) |
         (int64_t{p[3]} << 7) | (p[4] >> 1);
}

void WriteStamp(uint8_t* p, int64_t stamp) {
  stamp = ((stamp % kClockWrap) + kClockWrap) % kClockWrap;
  p[0] = static_cast<uint8_t>((p[0] & 0xf1) | ((stamp >> 29) & 0x0e));
  p[1] = static_cast<uint8_t>(stamp >> 22);
  p[2] = static_cast<uint8_t>(((stamp >> 14) & 0xfe) | 1);
  p[3] = static_cast<uint8_t>(stamp >> 7);
  p[4] = static_cast<uint8_t>(((stamp << 1) & 0xfe) | 1);
}

// Moves the PTS and DTS of the PES packets that `wanted` picks, from packet `from` on.
template <typename Wanted>
void ShiftStamps(Stream& stream, size_t from, int64_t ticks, Wanted wanted) {
  for (size_t index = from; index < stream.packets.size(); ++index) {
    const Packet& packet = stream.packets[index];
    const int id = PesStreamId(stream, packet);
    if (id < 0 || !wanted(id)) continue;
    uint8_t* pes = &stream.bytes[packet.payload];
    const int flags = pes[7] >> 6;
    if (packet.payload + 19 > packet.start + 188) continue;
    if (flags & 2) WriteStamp(pes + 9, ReadStamp(pes + 9) + ticks);
    if (flags == 3) WriteStamp(pes + 14, ReadStamp(pes + 14) + ticks);
  }
}

void ShiftClockReferences(Stream& stream, size_t from, int64_t ticks) {
  for (size_t index = from; index < stream.packets.size(); ++index) {
    uint8_t* p = &stream.bytes[stream.packets[index].start];
    if (!((p[3] >> 4) & 2) || p[4] < 7 || !(p[5] & 0x10)) continue;
    int64_t base = (int64_t{p[6]} << 25) | (int64_t{p[7]} << 17) | (int64_t{p[8]} << 9) |
                   (int64_t{p[9]} << 1) | (p[10] >> 7);
    base = (((base + ticks) % kClockWrap) + kClockWrap) % kClockWrap;
    p[6] = static_cast<uint8_t>(base >> 25);
    p[7] = static_cast<uint8_t>(base >> 17);
    p[8] = static_cast<uint8_t>(base >> 9);
    p[9] = static_cast<uint8_t>(base >> 1);
    p[10] = static_cast<uint8_t>((p[10] & 0x7f) | ((base & 1) << 7));
  }
}

class Mutator {
 public:
  Mutator(Stream& stream, uint32_t seed) : stream_(stream), random_(seed) {}

  size_t Pick(size_t count) {
    return count == 0 ? 0 : std::uniform_int_distribution<size_t>(0, count - 1)(random_);
  }
  // A jump of seconds to hours, either way, in 90 kHz ticks.
  int64_t Jump() {
    static constexpr int64_t kSeconds[] = {2, 5, 30, 600, 3600, 7200};
    const int64_t seconds = kSeconds[Pick(std::size(kSeconds))];
    return (Pick(2) ? 1 : -1) * seconds * kClockRate;
  }
  size_t SomePacket() { return Pick(stream_.packets.size()); }
  // A packet from the second quarter on, so that the damage falls inside the recording.
  size_t LaterPacket() {
    const size_t count = stream_.packets.size();
    return count / 4 + Pick(count - count / 4);
  }
  uint8_t& ByteOf(size_t packet, size_t offset) {
    return stream_.bytes[stream_.packets[packet].start + offset];
  }

  void FlipBytes() {
    const size_t flips = 1 + Pick(20);
    for (size_t n = 0; n < flips; ++n) {
      stream_.bytes[Pick(stream_.bytes.size())] ^= static_cast<uint8_t>(1 + Pick(255));
    }
  }
  void Truncate() { stream_.bytes.resize(stream_.bytes.size() / 8 + Pick(stream_.bytes.size())); }
  void ZeroPackets() {
    const size_t first = SomePacket();
    const size_t count = 1 + Pick(40);
    for (size_t index = first; index < std::min(first + count, stream_.packets.size()); ++index) {
      std::fill_n(&ByteOf(index, 0), 188, 0);
    }
  }
  void DuplicatePackets() { CopyPackets(true); }
  void ReorderPackets() { CopyPackets(false); }
  void DamageTables() {
    for (size_t index = 0; index < stream_.packets.size(); ++index) {
      const int pid = stream_.packets[index].pid;
      if ((pid == 0 || pid == 0x1000 || pid == 0x100) && Pick(3) == 0) {
        ByteOf(index, 4 + Pick(184)) ^= static_cast<uint8_t>(1 + Pick(255));
      }
    }
  }
  void DamagePesHeaders() {
    for (size_t index = 0; index < stream_.packets.size(); ++index) {
      const Packet& packet = stream_.packets[index];
      if (PesStreamId(stream_, packet) < 0 || Pick(4) != 0) continue;
      stream_.bytes[packet.payload + Pick(14)] ^= static_cast<uint8_t>(1 + Pick(255));
    }
  }
  void JumpStamps(bool picture, bool sound) {
    ShiftStamps(stream_, LaterPacket(), Jump(),
                [&](int id) { return (picture && IsPicture(id)) || (sound && IsSound(id)); });
  }
  void JumpClockReference() { ShiftClockReferences(stream_, LaterPacket(), Jump()); }
  void SoundLate() { ShiftStamps(stream_, 0, (600 + Pick(7200)) * kClockRate, IsSound); }
  // The picture's clock ahead of the sound's from the start: the sound seconds to hours early.
  void PictureLate() {
    static constexpr int64_t kSeconds[] = {10, 30, 600, 3600, 7200};
    ShiftStamps(stream_, 0, kSeconds[Pick(std::size(kSeconds))] * kClockRate, IsPicture);
  }
  // The sound's clock behind the picture's from the start, far enough to wrap below zero.
  void SoundEarly() { ShiftStamps(stream_, 0, -(10 + Pick(50)) * kClockRate, IsSound); }
  // A clock that steps back every few units and goes on from there: the stamps of the kind
  // `wanted` picks fall a little further behind at each step.
  template <typename Wanted>
  void StepBackRepeatedly(Wanted wanted) {
    const size_t every = 2 + Pick(5);
    const int64_t step = (1 + static_cast<int64_t>(Pick(30))) * kClockRate / 10;  // 0.1 to 3 s
    size_t units = 0;
    const size_t count = stream_.packets.size();
    for (size_t index = count / 8 + Pick(count / 4); index < count; ++index) {
      const int id = PesStreamId(stream_, stream_.packets[index]);
      if (id < 0 || !wanted(id) || ++units % every != 0) continue;
      ShiftStamps(stream_, index, -step, wanted);
    }
  }
  void RandomStamps() {
    for (size_t index = 0; index < stream_.packets.size(); ++index) {
      const Packet& packet = stream_.packets[index];
      const int id = PesStreamId(stream_, packet);
      if (id < 0 || Pick(5) != 0 || packet.payload + 14 > packet.start + 188) continue;
      uint8_t* pes = &stream_.bytes[packet.payload];
      const int64_t ticks = static_cast<int64_t>(Pick(20 * kClockRate)) - 10 * kClockRate;
      if (pes[7] >> 7) WriteStamp(pes + 9, ReadStamp(pes + 9) + ticks);
    }
  }
  // The first picture's presentation time alone 45 minutes late (a bit of its PES header
  // flipped), its decoding time and every other stamp as they were.
  void FirstPictureLate() {
    for (const Packet& packet : stream_.packets) {
      if (!IsPicture(PesStreamId(stream_, packet)) || packet.payload + 14 > packet.start + 188) {
        continue;
      }
      uint8_t* pes = &stream_.bytes[packet.payload];
      if (pes[7] >> 7) WriteStamp(pes + 9, ReadStamp(pes + 9) + 2704 * kClockRate);
      return;
    }
  }
  void DamageSoundSync() { DamageInPayload(0x0b, 0x77, IsSound); }
  void DamageParameterSets() { DamageInPayload(0x00, 0x01, IsPicture, 0x07); }
  void TrailingZeros() { stream_.bytes.insert(stream_.bytes.end(), 65536 << Pick(6), 0); }
  void TrailingGarbage() {
    const size_t count = 65536 << Pick(4);
    for (size_t n = 0; n < count; ++n) stream_.bytes.push_back(static_cast<uint8_t>(random_()));
  }

 private:
  // `duplicate`: a run of packets written twice; else two runs swapped.
  void CopyPackets(bool duplicate) {
    const size_t size = stream_.packet_size;
    const size_t count = 1 + Pick(30);
    const size_t packets = stream_.bytes.size() / size;
    const size_t first = (packets / 4 + Pick(packets / 2)) * size;
    if (first + 2 * count * size > stream_.bytes.size()) return;
    Bytes run(stream_.bytes.begin() + first, stream_.bytes.begin() + first + count * size);
    if (duplicate) {
      stream_.bytes.insert(stream_.bytes.begin() + first, run.begin(), run.end());
    } else {
      std::copy_n(stream_.bytes.begin() + first + count * size, count * size,
                  stream_.bytes.begin() + first);
      std::copy(run.begin(), run.end(), stream_.bytes.begin() + first + count * size);
    }
  }

  // Damages the byte after a `first second` pair inside PES payloads of the kind `wanted`
  // picks; with `nal_type`, only where an H.264 unit of that type starts.
  template <typename Wanted>
  void DamageInPayload(uint8_t first, uint8_t second, Wanted wanted, int nal_type = -1) {
    int current = -1;
    size_t damaged = 0;
    for (const Packet& packet : stream_.packets) {
      if (packet.payload == 0) continue;
      if (packet.unit_start) current = PesStreamId(stream_, packet);
      if (current < 0 || !wanted(current)) continue;
      for (size_t at = packet.payload; at + 3 < packet.start + 188; ++at) {
        uint8_t* p = &stream_.bytes[at];
        if (p[0] != first || p[1] != second) continue;
        if (nal_type >= 0 && (p[2] & 0x1f) != nal_type) continue;
        if (Pick(3) != 0) continue;
        // Past the unit's type: the timing and size fields of a parameter set, or the
        // sound frame's rate and size code.
        const size_t into = nal_type >= 0 ? 3 + Pick(16) : 2 + Pick(4);
        if (at + into < packet.start + 188) {
          stream_.bytes[at + into] ^= static_cast<uint8_t>(1 << Pick(8));
          ++damaged;
        }
      }
    }
    if (damaged == 0) FlipBytes();
  }

  Stream& stream_;
  std::mt19937 random_;
};

struct Kind {
  std::string_view name;
  void (*apply)(Mutator&);
};

constexpr Kind kKinds[] = {
    {"flip", [](Mutator& m) { m.FlipBytes(); }},
    {"truncate", [](Mutator& m) { m.Truncate(); }},
    {"zero-packets", [](Mutator& m) { m.ZeroPackets(); }},
    {"duplicate-packets", [](Mutator& m) { m.DuplicatePackets(); }},
    {"reorder-packets", [](Mutator& m) { m.ReorderPackets(); }},
    {"tables", [](Mutator& m) { m.DamageTables(); }},
    {"pes-headers", [](Mutator& m) { m.DamagePesHeaders(); }},
    {"picture-clock-jump", [](Mutator& m) { m.JumpStamps(true, false); }},
    {"sound-clock-jump", [](Mutator& m) { m.JumpStamps(false, true); }},
    {"clock-jump", [](Mutator& m) { m.JumpStamps(true, true); }},
    {"pcr-jump", [](Mutator& m) { m.JumpClockReference(); }},
    {"sound-late", [](Mutator& m) { m.SoundLate(); }},
    {"random-stamps", [](Mutator& m) { m.RandomStamps(); }},
    {"sound-sync", [](Mutator& m) { m.DamageSoundSync(); }},
    {"parameter-sets", [](Mutator& m) { m.DamageParameterSets(); }},
    {"trailing-zeros", [](Mutator& m) { m.TrailingZeros(); }},
    {"trailing-garbage", [](Mutator& m) { m.TrailingGarbage(); }},
    // Later kinds go after these, which scripts/test's short run takes in turn.
    {"picture-late", [](Mutator& m) { m.PictureLate(); }},
    {"sound-early", [](Mutator& m) { m.SoundEarly(); }},
    {"picture-clock-back", [](Mutator& m) { m.StepBackRepeatedly(IsPicture); }},
    {"sound-clock-back", [](Mutator& m) { m.StepBackRepeatedly(IsSound); }},
    {"first-picture-late", [](Mutator& m) { m.FirstPictureLate(); }},
};

int Usage() {
  std::fprintf(stderr, "usage: ts_mutate KIND SEED SOURCE RESULT\n       ts_mutate --kinds\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--kinds") {
    for (const Kind& kind : kKinds) std::printf("%.*s\n", int(kind.name.size()), kind.name.data());
    return 0;
  }
  if (argc != 5) return Usage();
  const auto kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                 [&](const Kind& k) { return k.name == argv[1]; });
  if (kind == std::end(kKinds)) return Usage();
  std::ifstream in(argv[3], std::ios::binary);
  Stream stream;
  stream.bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (stream.bytes.empty()) {
    std::fprintf(stderr, "ts_mutate: cannot read %s\n", argv[3]);
    return 1;
  }
  IndexPackets(stream);
  Mutator mutator(stream, static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
  kind->apply(mutator);
  std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(stream.bytes.data()),
            static_cast<std::streamsize>(stream.bytes.size()));
  return out ? 0 : 1;
}
