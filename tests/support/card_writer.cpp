/*
 * Writes a test card folder from recorded shots, lays out its navigation files byte by byte, and
 * edits play items in a written playlist. WriteCard creates the folders and two header-only files,
 * then for each shot SplitShot cuts the source recording into 192-byte-packet stream files. It
 * then writes a clip information file per part, with an entry-point map read back from that stream
 * file by FindEntryPoints, and finally one playlist per card or per shot. ByteWriter builds every
 * file in big-endian order, writing zero placeholders for lengths and addresses and patching them
 * once the bytes they describe exist. ReadPlayItemFields and WritePlayItemFields locate play items
 * through the same layout that WritePlayItem produces.
 */
#include "support/card_writer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace {

namespace fs = std::filesystem;

// avformat_close_input frees the context opened by avformat_open_input and nulls only its local
// copy of the pointer.
struct InputClose {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// Closes the output file before freeing the context, because avformat_free_context leaves the pb
// it points to open.
struct OutputFree {
  void operator()(AVFormatContext* context) const {
    avio_closep(&context->pb);
    avformat_free_context(context);
  }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// Collects a file's bytes in memory, writing multi-byte numbers most significant byte first.
class ByteWriter {
 public:
  void U8(unsigned value) { bytes_.push_back(static_cast<uint8_t>(value)); }
  void U16(unsigned value) { Number(value, 2); }
  void U32(uint32_t value) { Number(value, 4); }
  void Text(const std::string& text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  void Zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  // The current size is the offset of the next byte, which callers keep as a field position to
  // patch later.
  size_t at() const { return bytes_.size(); }
  // Writes a 32-bit length or address over the placeholder at `field`.
  void Patch(size_t field, uint32_t value) {
    // For example, Patch(40, 0x01020304) sets bytes 40 to 43 to 01 02 03 04; the field must
    // already have been written.
    for (int index = 0; index < 4; ++index) {
      bytes_[field + static_cast<size_t>(index)] = static_cast<uint8_t>(value >> (24 - 8 * index));
    }
  }
  // Two-byte counterpart of Patch, used for the 16-bit lengths of play items and their stream
  // tables.
  void PatchU16(size_t field, unsigned value) {
    bytes_[field] = static_cast<uint8_t>(value >> 8);
    bytes_[field + 1] = static_cast<uint8_t>(value);
  }
  // Patches the length field at `field` with the count of bytes written after it.
  void PatchLength(size_t field) { Patch(field, static_cast<uint32_t>(at() - field - 4)); }
  // Reports failure when the file cannot be opened or the write fails; the bytes stay in memory
  // either way.
  bool Save(const fs::path& file) const {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes_.data()),
              static_cast<std::streamsize>(bytes_.size()));
    return static_cast<bool>(out);
  }

 private:
  // Emits the low `size` bytes of `value`, highest first; for example, U16(0x1011) gives 10 11.
  void Number(uint64_t value, int size) {
    for (int index = size - 1; index >= 0; --index) U8((value >> (8 * index)) & 0xff);
  }
  std::vector<uint8_t> bytes_;
};

// ---- Splitting a recording into stream files ----

struct SplitPart {
  fs::path file;
  // Set to the preceding boundary, or to the source's first picture for part 0; WriteCard halves
  // it for the clip's in time.
  int64_t first_pts = 0;  // 90 kHz: its own first picture, after any repeated one
  // Starts at the next boundary (0 for the last part) and is raised to cover the part's latest
  // picture.
  int64_t end_pts = 0;    // the end of its last picture
  int audio_coding = 0;   // the BD stream coding type of its sound, 0 for none
};

// Only these two codecs are recognised; any other sound is muxed but left out of the navigation
// files.
int BdAudioCoding(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_PCM_BLURAY:
      return 0x80;
    case AV_CODEC_ID_AC3:
      return 0x81;
    default:
      return 0;
  }
}

// Keeps the opened source and every time-stamped packet in read order, so each part can be muxed
// from the same packets.
struct SourcePackets {
  std::unique_ptr<AVFormatContext, InputClose> input;
  std::vector<PacketPtr> packets;
  int video = -1;
  int64_t first_pts = 0;
  // Length of one picture in the video stream's ticks, taken from the gap between its two earliest
  // time stamps.
  int64_t picture = 0;
};

bool ReadSource(const fs::path& source, SourcePackets& read, std::string& error) {
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, source.c_str(), nullptr, nullptr) < 0) {
    error = "cannot open " + source.string();
    return false;
  }
  read.input.reset(opened);
  if (avformat_find_stream_info(read.input.get(), nullptr) < 0) {
    error = "cannot read the streams of " + source.string();
    return false;
  }
  read.video = av_find_best_stream(read.input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (read.video < 0) {
    error = "no picture in " + source.string();
    return false;
  }
  std::vector<int64_t> times;
  // Each loop step gives av_read_frame a fresh packet, because the one just read is moved into the
  // list.
  for (PacketPtr packet(av_packet_alloc()); av_read_frame(read.input.get(), packet.get()) >= 0;
       packet.reset(av_packet_alloc())) {
    // Packets without a pts are dropped here, so they reach no part file.
    if (packet->pts == AV_NOPTS_VALUE) continue;
    if (packet->stream_index == read.video) times.push_back(packet->pts);
    read.packets.push_back(std::move(packet));
  }
  // Video packets arrive in decode order, so sorting gives display order; for example, 126000 and
  // 129600 make the picture 3600.
  std::sort(times.begin(), times.end());
  // At least two pictures are needed to measure one picture's length.
  if (times.size() < 2) {
    error = "too few pictures in " + source.string();
    return false;
  }
  read.first_pts = times.front();
  read.picture = times[1] - times[0];
  return true;
}

// Muxes one part as MPEG-TS with a 4-byte prefix before each packet (the m2ts mode), the 192-byte
// layout FindEntryPoints reads.
class PartMuxer {
 public:
  bool Open(const fs::path& file, const AVFormatContext* input) {
    AVFormatContext* made = nullptr;
    if (avformat_alloc_output_context2(&made, nullptr, "mpegts", file.c_str()) < 0) return false;
    output_.reset(made);
    av_opt_set_int(output_->priv_data, "mpegts_m2ts_mode", 1, 0);
    // Every input stream is copied in index order, so source stream indexes can be used unchanged
    // on output.
    for (unsigned index = 0; index < input->nb_streams; ++index) {
      AVStream* stream = avformat_new_stream(output_.get(), nullptr);
      if (!stream ||
          avcodec_parameters_copy(stream->codecpar, input->streams[index]->codecpar) < 0) {
        return false;
      }
      // Clearing the tag lets the mpegts muxer choose its own instead of keeping the source
      // container's.
      stream->codecpar->codec_tag = 0;
      stream->time_base = input->streams[index]->time_base;
    }
    return avio_open(&output_->pb, file.c_str(), AVIO_FLAG_WRITE) >= 0 &&
           avformat_write_header(output_.get(), nullptr) >= 0;
  }

  // The muxer keeps the source's time stamps, moved by `offset` (90 kHz): with no delay asked
  // for it adds none.
  bool Write(const AVPacket* source, const AVFormatContext* input, int64_t offset) {
    // Cloned so the source packet stays untouched for writing into later parts.
    const PacketPtr packet(av_packet_clone(source));
    if (!packet) return false;
    const AVRational time_base = input->streams[packet->stream_index]->time_base;
    // Offset is in 90 kHz ticks and is converted to the input stream's time base before being
    // added; for example, 90000 stays 90000 when the time base is 1/90000.
    const int64_t moved = av_rescale_q(offset, {1, 90000}, time_base);
    if (packet->pts != AV_NOPTS_VALUE) packet->pts += moved;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts += moved;
    // The output stream's time base can differ from the one set in Open once the header is
    // written, so stamps are converted again.
    av_packet_rescale_ts(packet.get(), time_base,
                         output_->streams[packet->stream_index]->time_base);
    // The byte position refers to the source file and means nothing in the output.
    packet->pos = -1;
    return av_interleaved_write_frame(output_.get(), packet.get()) >= 0;
  }

  // Must follow Open and the writes; the file itself is closed by OutputFree when the muxer goes
  // out of scope.
  bool Close() { return av_write_trailer(output_.get()) >= 0; }

 private:
  std::unique_ptr<AVFormatContext, OutputFree> output_;
};

// Splits at the key frames nearest the cut times; a packet goes to the file its time falls in.
std::optional<std::vector<SplitPart>> SplitShot(const CardShot& shot,
                                                const std::vector<fs::path>& files,
                                                std::string& error) {
  SourcePackets read;
  if (!ReadSource(shot.source, read, error)) return std::nullopt;
  // Rounded to the nearest 90 kHz tick; for example, 0.5 s gives 45000.
  const int64_t offset = static_cast<int64_t>(shot.clock_offset * 90000 + 0.5);
  std::vector<int64_t> boundaries;
  for (double cut : shot.cuts) {
    const int64_t ticks = static_cast<int64_t>(cut * 90000 + 0.5);
    // Each cut rounds down to a whole picture after the first; for example, with first_pts 126000
    // and picture 3600, a cut at 2.03 s gives 182700 ticks, 50 pictures, and a boundary at 306000.
    boundaries.push_back(read.first_pts + ticks / read.picture * read.picture);
  }
  // Index of the part that a time stamp belongs to, counting how many boundaries lie at or before
  // it with half a picture of slack.
  const auto part_of = [&](int64_t pts) {
    // With a boundary at 306000 and picture 3600, pts 302400 tests 304200 and gives part 0, while
    // pts 306000 tests 307800 and gives part 1.
    return static_cast<size_t>(
        std::upper_bound(boundaries.begin(), boundaries.end(), pts + read.picture / 2) -
        boundaries.begin());
  };

  // Expects one file more than there are cuts, as WriteCard supplies; boundaries[index - 1]
  // assumes no more files than that.
  std::vector<SplitPart> parts(files.size());
  for (size_t index = 0; index < files.size(); ++index) {
    parts[index].file = files[index];
    parts[index].first_pts = index == 0 ? read.first_pts : boundaries[index - 1];
    parts[index].end_pts = index < boundaries.size() ? boundaries[index] : 0;
  }
  // First pass only measures: it extends each part's end to its last picture and finds the sound
  // coding.
  for (const PacketPtr& packet : read.packets) {
    const AVStream* stream = read.input->streams[packet->stream_index];
    if (packet->stream_index == read.video) {
      SplitPart& part = parts[part_of(packet->pts)];
      part.end_pts = std::max(part.end_pts, packet->pts + read.picture);
    } else if (const int coding = BdAudioCoding(stream->codecpar->codec_id); coding != 0) {
      // Every part gets the coding, since each part file carries all the source's streams.
      for (SplitPart& part : parts) part.audio_coding = coding;
    }
  }

  // Second pass writes each part in turn, walking all packets and keeping those that fall in it.
  for (size_t index = 0; index < parts.size(); ++index) {
    PartMuxer muxer;
    if (!muxer.Open(parts[index].file, read.input.get())) {
      error = "cannot write " + parts[index].file.string();
      return std::nullopt;
    }
    // True only for the part that follows the cut numbered repeat_at_cut.
    const bool repeats = index > 0 && static_cast<int>(index) - 1 == shot.repeat_at_cut;
    for (const PacketPtr& packet : read.packets) {
      const bool video = packet->stream_index == read.video;
      const size_t part = part_of(packet->pts);
      // The repeated picture is the last one of the previous part, the one ending exactly at this
      // part's first_pts.
      const bool repeated = repeats && video && part == index - 1 &&
                            packet->pts + read.picture == parts[index].first_pts;
      // A non-key picture could not be decoded at the head of the next file, so the split fails
      // instead.
      if (repeated && !(packet->flags & AV_PKT_FLAG_KEY)) {
        error = "the picture repeated at a cut is not a key frame";
        return std::nullopt;
      }
      if ((part == index || repeated) && !muxer.Write(packet.get(), read.input.get(), offset)) {
        error = "cannot write " + parts[index].file.string();
        return std::nullopt;
      }
    }
    if (!muxer.Close()) {
      error = "cannot finish " + parts[index].file.string();
      return std::nullopt;
    }
  }
  // Moves the recorded times by the same offset the muxer added, so they match the stamps in the
  // files.
  for (SplitPart& part : parts) {
    part.first_pts += offset;
    part.end_pts += offset;
  }
  return parts;
}

// ---- The entry-point map: where each key frame starts in a stream file ----

struct EntryPoint {
  int64_t pts = 0;
  // Counts 192-byte packets from the start of the file, starting at 0.
  uint32_t packet = 0;  // source packet number: the 192-byte packet the key frame starts in
};

struct EntryPoints {
  // PID of the last key-frame packet found; it stays -1 when none is found.
  int pid = -1;
  std::vector<EntryPoint> points;
};

// Reads back the written file: a key frame starts in a picture packet that opens a PES packet
// and carries the random access flag in its adaptation field.
EntryPoints FindEntryPoints(const fs::path& file) {
  EntryPoints found;
  std::ifstream in(file, std::ios::binary);
  uint8_t packet[192];
  // A trailing fragment shorter than 192 bytes ends the loop.
  for (uint32_t number = 0; in.read(reinterpret_cast<char*>(packet), sizeof packet); ++number) {
    // Skips the 4-byte prefix that m2ts mode puts before each 188-byte transport packet.
    const uint8_t* ts = packet + 4;
    const bool unit_start = ts[1] & 0x40;
    const int pid = (ts[1] & 0x1f) << 8 | ts[2];
    const bool adaptation = ts[3] & 0x20;
    // Requires the 0x47 sync byte, a payload unit start, a non-empty adaptation field, and the
    // random access flag in its first byte.
    if (ts[0] != 0x47 || !unit_start || !adaptation || ts[4] == 0 || !(ts[5] & 0x40)) continue;
    // The PES header follows the adaptation field, whose length is in ts[4].
    const uint8_t* pes = ts + 5 + ts[4];
    // Keeps only a complete PES header for video stream id 0xE0 with a PTS present and all 14
    // bytes inside the packet.
    if (pes + 14 > ts + 188 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || pes[3] != 0xe0 ||
        !(pes[7] & 0x80)) {
      continue;
    }
    // Reassembles the 33-bit PTS from its five bytes, skipping the marker bit in the low bit of
    // bytes 9, 11 and 13.
    const int64_t pts = (int64_t{pes[9]} & 0x0e) << 29 | int64_t{pes[10]} << 22 |
                        (int64_t{pes[11]} & 0xfe) << 14 | int64_t{pes[12]} << 7 | pes[13] >> 1;
    found.pid = pid;
    found.points.push_back({pts, number});
  }
  return found;
}

// ---- The navigation files ----

void WriteHeaderOnlyFile(const fs::path& file, const std::string& type) {
  // Writes only the four type letters, the version text and 32 zero bytes, without checking that
  // the save succeeded.
  ByteWriter writer;
  writer.Text(type);
  writer.Text("0100");
  writer.Zeros(32);
  writer.Save(file);
}

// A stream of the clip's program: its PID and coding, the coding's details left zero.
void WriteClipStream(ByteWriter& writer, unsigned pid, unsigned coding_type) {
  writer.U16(pid);
  writer.U8(5);
  writer.U8(coding_type);
  writer.Zeros(4);
}

// Writes a part's clip information, computing the start address of each block once the bytes
// before it are written.
bool WriteClipInfo(const fs::path& file, const SplitPart& part, bool with_entry_points) {
  // Scans the stream file even when the map is not wanted, because `entries` is read only in the
  // map branch.
  const EntryPoints entries = FindEntryPoints(part.file);
  ByteWriter writer;
  writer.Text("HDMV0100");
  const size_t addresses = writer.at();
  // Five four-byte block addresses plus reserved bytes; only the first four addresses are patched
  // below.
  writer.Zeros(5 * 4 + 12);

  const size_t clip_info = writer.at();  // a transport stream of the AVCHD movie kind
  writer.U32(0);
  writer.Zeros(2);
  writer.U8(1);
  writer.U8(1);
  writer.Zeros(4 + 4);
  std::error_code ignored;
  // Source packet count, the stream file's size in 192-byte packets.
  writer.U32(static_cast<uint32_t>(fs::file_size(part.file, ignored) / 192));
  writer.Zeros(128 + 2);
  writer.PatchLength(clip_info);

  writer.Patch(addresses, static_cast<uint32_t>(writer.at()));  // sequence information
  const size_t sequence = writer.at();
  writer.U32(0);
  writer.Zeros(1);
  writer.U8(1);  // one arrival-time sequence
  writer.U32(0);
  writer.U8(1);  // one system-time sequence
  writer.U8(0);
  writer.U16(0x1001);  // PCR PID
  writer.U32(0);
  // Times are halved from 90 kHz to 45 kHz ticks, the same unit as the play items' in and out
  // times.
  writer.U32(static_cast<uint32_t>(part.first_pts / 2));
  writer.U32(static_cast<uint32_t>(part.end_pts / 2));
  writer.PatchLength(sequence);

  writer.Patch(addresses + 4, static_cast<uint32_t>(writer.at()));  // program information
  const size_t program = writer.at();
  writer.U32(0);
  writer.Zeros(1);
  writer.U8(1);
  writer.U32(0);
  writer.U16(0x0100);  // PMT PID
  // Stream count in the program: the video, plus the sound when a known coding was found.
  writer.U8(part.audio_coding != 0 ? 2 : 1);
  writer.U8(0);
  WriteClipStream(writer, 0x1011, 0x1b);
  if (part.audio_coding != 0) WriteClipStream(writer, 0x1100, part.audio_coding);
  writer.PatchLength(program);

  writer.Patch(addresses + 8, static_cast<uint32_t>(writer.at()));  // CPI
  const size_t cpi = writer.at();
  writer.U32(0);
  // An empty map is not written, so a stream file without detected key frames gets only the zeroed
  // CPI length and type.
  if (with_entry_points && !entries.points.empty()) {
    writer.U16(1);  // an entry-point map
    const size_t map = writer.at();
    writer.Zeros(1);
    writer.U8(1);  // for one stream: the picture
    writer.U16(static_cast<unsigned>(entries.pid));
    const uint32_t count = static_cast<uint32_t>(entries.points.size());
    // For 3 entries this gives 0x0004000C, and the U16 below gives 3; the fine count spans the low
    // two bits here and those 16 bits.
    writer.U32(1u << 18 | count << 2 | count >> 16);  // type 1, coarse count, fine count
    writer.U16(count & 0xffff);
    const size_t stream_start = writer.at();
    writer.U32(0);
    // The stream's table address is measured from the map's start and points just past this field.
    writer.Patch(stream_start, static_cast<uint32_t>(writer.at() - map));
    const size_t tables = writer.at();
    // Holds the distance from the table start to the fine entries, patched once the coarse entries
    // are written.
    writer.U32(0);
    // One coarse entry for each fine one: simple, and a reader takes it as any other map.
    for (uint32_t index = 0; index < count; ++index) {
      const EntryPoint& point = entries.points[index];
      // Coarse entry: its fine entry's index shifted left 14, plus PTS bits 19 to 32.
      writer.U32(index << 14 | static_cast<uint32_t>((point.pts >> 19) & 0x3fff));
      writer.U32(point.packet);
    }
    writer.Patch(tables, static_cast<uint32_t>(writer.at() - tables));
    for (const EntryPoint& point : entries.points) {
      // Fine entry: a flag bit, PTS bits 9 to 19, and the low 17 bits of the packet number; for
      // example, PTS 306000 gives 597 in the PTS field.
      writer.U32(1u << 28 | static_cast<uint32_t>((point.pts >> 9) & 0x7ff) << 17 |
                 (point.packet & 0x1ffff));
    }
  }
  writer.PatchLength(cpi);

  writer.Patch(addresses + 12, static_cast<uint32_t>(writer.at()));  // clip marks: none
  writer.U32(0);
  return writer.Save(file);
}

// Connection condition defaults to 1; WriteCard sets 1 for a shot's first part and 6 for the parts
// after it.
struct PlaylistItem {
  CardClip clip;
  int connection_condition = 1;
  int audio_coding = 0;
};

struct PlaylistShot {
  std::vector<PlaylistItem> items;
  std::string recorded_at;
};

// One stream entry of a play item's stream table: how to find the stream, then its coding
// attributes.
void WriteStreamEntry(ByteWriter& writer, unsigned pid, unsigned coding, unsigned format) {
  writer.U8(9);
  writer.U8(1);  // a stream of the play item's own clip
  writer.U16(pid);
  writer.Zeros(6);
  writer.U8(5);
  writer.U8(coding);
  writer.U8(format);
  // The video entry gets three zero bytes where a sound stream gets the language text "und".
  writer.Text(coding == 0x1b ? std::string(3, '\0') : "und");
}

// The leading 16-bit length is patched with the item's size, not counting that field, so a reader
// can skip from item to item.
void WritePlayItem(ByteWriter& writer, const PlaylistItem& item) {
  const size_t length_at = writer.at();
  writer.U16(0);
  // The clip name must be five characters, as ReadPlayItemFields and WritePlayItemFields assume at
  // fixed offsets.
  writer.Text(item.clip.name);
  writer.Text("M2TS");
  writer.U16(static_cast<unsigned>(item.connection_condition));
  writer.U8(0);
  writer.U32(item.clip.in_time);
  writer.U32(item.clip.out_time);
  writer.Zeros(8 + 1 + 1 + 2);  // user operations, flags, still mode and time
  const size_t table = writer.at();
  writer.U16(0);
  writer.Zeros(2);
  writer.U8(1);
  writer.U8(item.audio_coding != 0 ? 1 : 0);
  writer.Zeros(5 + 5);
  WriteStreamEntry(writer, 0x1011, 0x1b, 0x64);  // 1080i, 25 pictures a second
  if (item.audio_coding != 0) WriteStreamEntry(writer, 0x1100, item.audio_coding, 0x31);
  // The stream table's length excludes its own two bytes, like the item's length below.
  writer.PatchU16(table, static_cast<unsigned>(writer.at() - table - 2));
  writer.PatchU16(length_at, static_cast<unsigned>(writer.at() - length_at - 2));
}

// ---- The playlist, with its AVCHD extension data ----

constexpr unsigned kMakerId = 0x0100;  // any maker: the reader does not look at it

// The zone byte and the seven BCD bytes of a date; an unset clock's 0xFF bytes when the text
// is empty.
std::vector<uint8_t> DateBytes(const std::string& text) {
  // Needs all nine fields, so text with a Z suffix or no zone falls back to the 0xFF bytes as
  // well.
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int offset_hours = 0, offset_minutes = 0;
  char sign = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &year, &month, &day, &hour,
                  &minute, &second, &sign, &offset_hours, &offset_minutes) != 9) {
    return std::vector<uint8_t>(8, 0xff);
  }
  // Puts each decimal digit in its own nibble; for example, 47 becomes 0x47, and a year is split
  // into two bytes by hundreds.
  const auto bcd = [](int value) { return static_cast<uint8_t>((value / 10) << 4 | value % 10); };
  // A "+05:30" zone gives 0x0B and "-08:00" gives 0x30: the sign at 0x20, the hours shifted left
  // one, and a half-hour bit.
  const uint8_t zone = static_cast<uint8_t>((sign == '-' ? 0x20 : 0) | offset_hours << 1 |
                                            (offset_minutes >= 30 ? 1 : 0));
  return {zone,     bcd(year / 100), bcd(year % 100), bcd(month),
          bcd(day), bcd(hour),       bcd(minute),     bcd(second)};
}

// Writes a one-entry extension data block holding the PLEX data: one record for the playlist and
// one mark per shot; shots must not be empty.
void WritePlaylistExtension(ByteWriter& writer, const std::vector<PlaylistShot>& shots) {
  const size_t start = writer.at();
  writer.U32(0);
  writer.U32(0);  // where the data blocks start
  writer.Zeros(3);
  writer.U8(1);
  writer.U16(0x1000);  // the AVCHD extension
  writer.U16(0x0100);
  writer.U32(0);
  writer.U32(0);
  const uint32_t data_at = static_cast<uint32_t>(writer.at() - start);
  // With one entry, the data blocks start right after the entry list at offset 24, which is also
  // the entry's own address.
  writer.Patch(start + 4, data_at);
  writer.Patch(start + 16, data_at);

  const size_t plex = writer.at();
  writer.Text("PLEX");
  writer.Zeros(4);
  writer.U32(0);  // where the mark records start
  writer.U32(0);  // no maker's private data
  writer.Zeros(24);
  const size_t meta = writer.at();
  writer.U32(0);
  writer.U16(kMakerId);
  writer.U16(0);
  writer.Zeros(4);
  writer.U16(0xffff);  // no thumbnail
  // The playlist's record takes its date from the first shot.
  for (uint8_t byte : DateBytes(shots.front().recorded_at)) writer.U8(byte);
  writer.Zeros(1);
  writer.U8(1);
  writer.U8(0);  // no name
  writer.Zeros(255);
  writer.PatchLength(meta);

  // Patches the PLEX field for where the mark records start, counted from the PLEX start.
  writer.Patch(plex + 8, static_cast<uint32_t>(writer.at() - plex));
  const size_t marks = writer.at();
  writer.U32(0);
  writer.U16(static_cast<unsigned>(shots.size()));
  for (const PlaylistShot& shot : shots) {
    writer.U16(kMakerId);
    writer.U16(0);
    writer.Zeros(3 + 1);
    writer.U16(0xffff);
    for (uint8_t byte : DateBytes(shot.recorded_at)) writer.U8(byte);
    writer.U8(1);
    writer.U8(0);
    writer.Zeros(24 + 16 + 4 + 2);  // name, maker's information, time code
  }
  writer.PatchLength(marks);
  // The entry's length runs from the PLEX start to the end of the written data.
  writer.Patch(start + 20, static_cast<uint32_t>(writer.at() - plex));
  writer.PatchLength(start);
}

// Writes the playlist: application information, all shots' play items in order, one entry mark per
// shot, then the extension data.
bool WritePlaylist(const fs::path& file, const std::vector<PlaylistShot>& shots) {
  ByteWriter writer;
  writer.Text("MPLS0100");
  const size_t addresses = writer.at();
  writer.Zeros(3 * 4 + 20);
  writer.U32(14);  // application information: a sequential playlist
  writer.Zeros(1);
  writer.U8(1);
  writer.Zeros(2 + 8 + 2);

  // First address: the play item list, which ReadPlayItemFields finds through
  // kPlayItemListAddress.
  writer.Patch(addresses, static_cast<uint32_t>(writer.at()));
  const size_t list = writer.at();
  writer.U32(0);
  writer.Zeros(2);
  size_t item_count = 0;
  for (const PlaylistShot& shot : shots) item_count += shot.items.size();
  writer.U16(static_cast<unsigned>(item_count));
  writer.U16(0);
  for (const PlaylistShot& shot : shots) {
    for (const PlaylistItem& item : shot.items) WritePlayItem(writer, item);
  }
  writer.PatchLength(list);

  writer.Patch(addresses + 4, static_cast<uint32_t>(writer.at()));
  const size_t marks = writer.at();
  writer.U32(0);
  writer.U16(static_cast<unsigned>(shots.size()));
  // Each mark points at its shot's first play item; for example, shots of 3 and 2 parts give marks
  // at items 0 and 3.
  unsigned first_item = 0;
  for (const PlaylistShot& shot : shots) {
    writer.Zeros(1);
    writer.U8(1);  // an entry mark: a shot starts here
    writer.U16(first_item);
    // Every shot must have at least one item, which SplitShot ensures for a shot's one-or-more
    // parts.
    writer.U32(shot.items.front().clip.in_time);
    writer.U16(0xffff);
    writer.U32(0);
    first_item += static_cast<unsigned>(shot.items.size());
  }
  writer.PatchLength(marks);

  writer.Patch(addresses + 8, static_cast<uint32_t>(writer.at()));
  WritePlaylistExtension(writer, shots);
  return writer.Save(file);
}

struct CardNaming {
  fs::path bdmv;
  std::string index, movie_object, playlist, clip_info, stream;
};

// Chooses between the lower-case BDMV layout at the root and the upper-case layout under
// PRIVATE/AVCHD.
CardNaming Naming(const fs::path& root, CardNames names) {
  if (names == CardNames::kBluRay) {
    return {root / "BDMV", "index.bdmv", "MovieObject.bdmv", ".mpls", ".clpi", ".m2ts"};
  }
  return {root / "PRIVATE" / "AVCHD" / "BDMV", "INDEX.BDM", "MOVIEOBJ.BDM", ".MPL", ".CPI", ".MTS"};
}

std::string FiveDigits(size_t number) {
  char name[16];
  // Pads to five digits; for example, 7 becomes "00007".
  std::snprintf(name, sizeof name, "%05zu", number);
  return name;
}

}  // namespace

// Writing stops at the first failed split or clip information file, leaving the files written so
// far and setting result.error.
CardResult WriteCard(const fs::path& root, const std::vector<CardShot>& shots, CardLayout layout) {
  CardResult result;
  const CardNaming naming = Naming(root, layout.names);
  WrittenCard& card = result.card;
  card.bdmv = naming.bdmv;
  std::error_code error;
  // Errors creating folders are ignored here; a failed write later reports them instead.
  for (const char* folder : {"PLAYLIST", "CLIPINF", "STREAM"}) {
    fs::create_directories(card.bdmv / folder, error);
  }
  WriteHeaderOnlyFile(card.bdmv / naming.index, "INDX");
  WriteHeaderOnlyFile(card.bdmv / naming.movie_object, "MOBJ");

  std::vector<PlaylistShot> playlist_shots;
  size_t clip_number = 0;
  for (const CardShot& shot : shots) {
    std::vector<fs::path> files;
    std::vector<std::string> names;
    // A shot with n cuts gets n+1 clips, numbered on from the previous shot; for example, two cuts
    // in the first shot give clips 00000 to 00002 and the next shot starts at 00003.
    for (size_t index = 0; index <= shot.cuts.size(); ++index) {
      names.push_back(FiveDigits(clip_number++));
      files.push_back(card.bdmv / "STREAM" / (names.back() + naming.stream));
    }
    const std::optional<std::vector<SplitPart>> parts = SplitShot(shot, files, result.error);
    if (!parts) return result;
    PlaylistShot& listed = playlist_shots.emplace_back();
    listed.recorded_at = shot.recorded_at;
    std::vector<CardClip>& clips = card.shots.emplace_back();
    for (size_t index = 0; index < parts->size(); ++index) {
      const SplitPart& part = (*parts)[index];
      CardClip clip{
          names[index], part.file, card.bdmv / "CLIPINF" / (names[index] + naming.clip_info),
          static_cast<uint32_t>(part.first_pts / 2), static_cast<uint32_t>(part.end_pts / 2)};
      if (!WriteClipInfo(clip.clip_info, part, true)) {
        result.error = "cannot write " + clip.clip_info.string();
        return result;
      }
      // Only a shot's first clip gets connection condition 1; the parts after it get 6.
      listed.items.push_back({clip, index == 0 ? 1 : 6, part.audio_coding});
      clips.push_back(clip);
    }
  }

  // Names each playlist by how many were written before it, so they run 00000, 00001 and so on.
  const auto write_playlist = [&](const std::vector<PlaylistShot>& listed) {
    const fs::path file =
        card.bdmv / "PLAYLIST" / (FiveDigits(card.playlists.size()) + naming.playlist);
    card.playlists.push_back(file);
    return WritePlaylist(file, listed);
  };
  if (layout.playlists == CardPlaylists::kOneForCard) {
    if (!write_playlist(playlist_shots)) result.error = "cannot write the playlist";
  } else {
    for (const PlaylistShot& shot : playlist_shots) {
      // A failed playlist records the error but the remaining playlists are still written.
      if (!write_playlist({shot})) result.error = "cannot write a playlist";
    }
  }
  // ok is true only when no step above stored an error.
  result.ok = result.error.empty();
  return result;
}

// Rewrites a clip information file from its stream file alone, with a zero start and end time, no
// sound stream and no entry-point map.
bool WriteClipInfoWithoutEntryPoints(const fs::path& clip_info) {
  // The stream file beside it gives the sizes; the map is left out.
  const fs::path stream_folder = clip_info.parent_path().parent_path() / "STREAM";
  // Tries the AVCHD extension first, then the Blu-ray one; the clip information file's own name
  // supplies the number.
  for (const char* extension : {".MTS", ".m2ts"}) {
    const fs::path stream = stream_folder / (clip_info.stem().string() + extension);
    std::error_code error;
    if (fs::exists(stream, error)) {
      SplitPart part;
      part.file = stream;
      return WriteClipInfo(clip_info, part, false);
    }
  }
  return false;
}

namespace {

// Offset of the play item list's address, right after the eight bytes "MPLS0100".
constexpr size_t kPlayItemListAddress = 8;
constexpr size_t kNameInItem = 2;
// 2 length bytes, 5 name bytes, 4 bytes "M2TS", 2 connection bytes and 1 zero byte give 14; the
// out time follows 4 bytes later.
constexpr size_t kInTimeInItem = 14;
constexpr size_t kOutTimeInItem = 18;

uint32_t BigEndian(const std::vector<uint8_t>& bytes, size_t at, int size) {
  uint32_t value = 0;
  // bytes.at throws std::out_of_range when a file is shorter than the offsets read from it.
  for (int index = 0; index < size; ++index) value = value << 8 | bytes.at(at + size_t(index));
  return value;
}

void PutBigEndian(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int index = 0; index < 4; ++index) {
    bytes.at(at + size_t(index)) = static_cast<uint8_t>(value >> (24 - 8 * index));
  }
}

std::vector<uint8_t> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where each play item starts in the playlist's bytes.
std::vector<size_t> PlayItemStarts(const std::vector<uint8_t>& bytes) {
  // Within the list, the item count sits after its 4-byte length and 2 reserved bytes, and the
  // items start after the count and a further 2 bytes.
  const size_t list = BigEndian(bytes, kPlayItemListAddress, 4);
  const uint32_t count = BigEndian(bytes, list + 6, 2);
  std::vector<size_t> starts;
  size_t at = list + 10;
  for (uint32_t index = 0; index < count; ++index) {
    starts.push_back(at);
    // Each item's 16-bit length excludes its own two bytes, hence the added 2.
    at += 2 + BigEndian(bytes, at, 2);
  }
  return starts;
}

}  // namespace

std::vector<PlayItemFields> ReadPlayItemFields(const fs::path& playlist) {
  const std::vector<uint8_t> bytes = ReadBytes(playlist);
  std::vector<PlayItemFields> items;
  for (size_t at : PlayItemStarts(bytes)) {
    const auto name = bytes.begin() + static_cast<ptrdiff_t>(at + kNameInItem);
    // Reads exactly five name bytes and the two 45 kHz times of each item, in playlist order.
    items.push_back({std::string(name, name + 5), BigEndian(bytes, at + kInTimeInItem, 4),
                     BigEndian(bytes, at + kOutTimeInItem, 4)});
  }
  return items;
}

// Overwrites each item's name, in time and out time in place, keeping every other byte and the
// file's size.
bool WritePlayItemFields(const fs::path& playlist, const std::vector<PlayItemFields>& items) {
  std::vector<uint8_t> bytes = ReadBytes(playlist);
  const std::vector<size_t> starts = PlayItemStarts(bytes);
  // A count mismatch or a name not of five characters returns false before the file is opened,
  // leaving it unchanged.
  if (starts.size() != items.size()) return false;
  for (size_t index = 0; index < items.size(); ++index) {
    const PlayItemFields& item = items[index];
    if (item.clip_name.size() != 5) return false;
    std::copy(item.clip_name.begin(), item.clip_name.end(),
              bytes.begin() + static_cast<ptrdiff_t>(starts[index] + kNameInItem));
    PutBigEndian(bytes, starts[index] + kInTimeInItem, item.in_time);
    PutBigEndian(bytes, starts[index] + kOutTimeInItem, item.out_time);
  }
  // The whole edited file is rewritten from memory in one pass.
  std::ofstream out(playlist, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}
