/*
 * Builds camera card layouts on disk for the tests. WriteXavcCard copies each source clip into
 * numbered CLIP and SUB files and writes beside them a sidecar, a thumbnail and a MEDIAPRO.XML
 * that lists them. WriteDcimScene reads every timed packet of one source into memory with
 * ReadScene and picks split times with PartStarts. It then opens one ScenePart per split under
 * numbered names, routes each packet to its part by time, and finishes all parts. Every part stays
 * open from the first packet written to the last, and only then are the trailers written.
 */
#include "support/movie_card_writer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/timecode.h>
}

namespace {

namespace fs = std::filesystem;

// Deleters for the unique_ptr handles: an input context is closed with avformat_close_input, and a
// packet is freed together with its data.
struct InputClose {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// avio_closep closes the output's file and sets pb to null before the context is freed; it does
// nothing when pb is null, as after an Open that failed before avio_open.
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

void Save(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// Pads the number to four digits: ("C", 1, ".MP4") gives C0001.MP4, and numbers past 9999 simply
// get more digits.
std::string NumberedName(const std::string& prefix, int number, const std::string& extension) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", number);
  return prefix + digits + extension;
}

// 100CANON -> 101CANON.
fs::path NextDcimFolder(const fs::path& folder) {
  // The name must start with three digits or std::stoi throws; everything after them is kept as it
  // is.
  const std::string name = folder.filename().string();
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", std::stoi(name.substr(0, 3)) + 1);
  return folder.parent_path() / (digits + name.substr(3));
}

// Lists clips 1 to clip_count under the same names WriteXavcCard gives them, each with its
// sidecar, thumbnail and proxy; zero clips leaves Contents empty.
std::string MediaProfileXml(size_t clip_count) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<MediaProfile xmlns=\"http://xmlns.sony.net/pro/metadata/mediaprofile\" "
      "createdAt=\"2024-06-01T10:00:00+02:00\" version=\"2.20\">\n"
      "\t<Properties>\n\t\t<System systemKind=\"XAVC S\" systemKindVer=\"1.0\"/>\n"
      "\t</Properties>\n\t<Contents>\n";
  for (size_t index = 1; index <= clip_count; ++index) {
    const std::string clip = NumberedName("C", static_cast<int>(index), "");
    xml += "\t\t<Material uri=\"./CLIP/" + clip + ".MP4\" type=\"MP4\" fps=\"25p\">\n" +
           "\t\t\t<Component uri=\"./CLIP/" + clip + "M01.XML\" type=\"NRT\"/>\n" +
           "\t\t\t<RelevantInfo uri=\"./THMBNL/" + clip + "T01.JPG\" type=\"JPG\"/>\n" +
           "\t\t\t<Proxy uri=\"./SUB/" + clip + "S03.MP4\" type=\"MP4\"/>\n\t\t</Material>\n";
  }
  return xml + "\t</Contents>\n</MediaProfile>\n";
}

// ---- A scene split over files ----

struct ScenePackets {
  // Kept open while the packets are in use, because Seconds reads each packet's time base from
  // these streams.
  std::unique_ptr<AVFormatContext, InputClose> input;
  std::vector<PacketPtr> packets;
  // Index of the picture stream chosen by av_find_best_stream, or -1 until one is found.
  int video = -1;
};

// Fills read with every packet that has a pts, in demuxer order. On failure it returns false with
// a message in error, and read may already hold the opened input.
bool ReadScene(const fs::path& source, ScenePackets& read, std::string& error) {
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
  // A new packet is allocated each turn because the previous one was moved into the vector; the
  // one left over when av_read_frame fails is freed by PacketPtr.
  for (PacketPtr packet(av_packet_alloc()); av_read_frame(read.input.get(), packet.get()) >= 0;
       packet.reset(av_packet_alloc())) {
    // Packets without a pts are dropped, since both the split times and the routing to files rest
    // on pts.
    if (packet->pts == AV_NOPTS_VALUE) continue;
    read.packets.push_back(std::move(packet));
  }
  return true;
}

// E.g. pts 180000 in a 1/90000 time base gives 2.0 s.
double Seconds(const AVPacket& packet, const AVFormatContext& input) {
  return static_cast<double>(packet.pts) * av_q2d(input.streams[packet.stream_index]->time_base);
}

// The times (seconds) at which new files start: the first key frame after each limit's worth of
// packets.
std::vector<double> PartStarts(const ScenePackets& read, uint64_t limit) {
  // The first file always starts at 0. A picture key frame starts a new file only once at least
  // limit bytes have gone into the current one and its time lies past the last start; its own
  // bytes then count towards the new file. With key frames every 0.5 s, 1 MB between them and a
  // limit of 1.5 MB, the starts come out as 0, 1.0, 2.0 and so on. With limit 0, every key frame
  // after time 0 starts a file.
  std::vector<double> starts{0};
  uint64_t bytes = 0;
  for (const PacketPtr& packet : read.packets) {
    const bool key = packet->stream_index == read.video && (packet->flags & AV_PKT_FLAG_KEY);
    if (key && bytes >= limit && Seconds(*packet, *read.input) > starts.back()) {
      starts.push_back(Seconds(*packet, *read.input));
      bytes = 0;
    }
    bytes += static_cast<uint64_t>(packet->size);
  }
  return starts;
}

// Formats Unix seconds in UTC, with a fraction that is always zero, as the creation_time tag is
// written.
std::string CreationTimeText(int64_t seconds) {
  const time_t time = static_cast<time_t>(seconds);
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &parts);
  return text;
}

// One output file of a scene. Open builds the streams and tags and writes the header, Write adds
// packets moved onto the file's own clock, and Close writes the trailer, in that order.
class ScenePart {
 public:
  bool Open(const fs::path& file, const AVFormatContext& input, const DcimScene& scene,
            double start, AVRational rate) {
    AVFormatContext* made = nullptr;
    // The muxer is chosen from the file name, so .MP4 and .MOV give different containers.
    if (avformat_alloc_output_context2(&made, nullptr, nullptr, file.c_str()) < 0) return false;
    output_.reset(made);
    for (unsigned index = 0; index < input.nb_streams; ++index) {
      AVStream* stream = avformat_new_stream(output_.get(), nullptr);
      if (!stream ||
          avcodec_parameters_copy(stream->codecpar, input.streams[index]->codecpar) < 0) {
        return false;
      }
      // Clearing the tag lets the output muxer choose the tag for its own container instead of
      // keeping the source's.
      stream->codecpar->codec_tag = 0;
      // This time base is a request that avformat_write_header may change, which is why Write
      // rescales into the output stream's time base.
      stream->time_base = input.streams[index]->time_base;
      stream->avg_frame_rate = input.streams[index]->avg_frame_rate;
    }
    AVDictionary** tags = &output_->metadata;
    // creation_time moves on by the whole seconds of the part's start: a part starting at 2.7 s
    // gets created + 2.
    av_dict_set(tags, "creation_time",
                CreationTimeText(scene.created + static_cast<int64_t>(start)).c_str(), 0);
    if (!scene.camera_make.empty()) av_dict_set(tags, "make", scene.camera_make.c_str(), 0);
    if (!scene.camera_model.empty()) av_dict_set(tags, "model", scene.camera_model.c_str(), 0);
    if (!scene.timecode.empty()) {
      AVTimecode first{};
      // A time code that does not parse at this rate makes Open fail.
      if (av_timecode_init_from_string(&first, rate, scene.timecode.c_str(), nullptr) < 0) {
        return false;
      }
      char text[AV_TIMECODE_STR_SIZE];
      // Counts frames from the scene's first picture, rounded: a start of 2.0 s at 25/1 gives
      // frame 50, so 10:00:00:00 becomes 10:00:02:00 for this part.
      const int frame = static_cast<int>(start * av_q2d(rate) + 0.5);
      av_dict_set(tags, "timecode", av_timecode_make_string(&first, text, frame), 0);
    }
    // The file is opened and the header written only after all streams and tags are set, because
    // the header is built from them.
    return avio_open(&output_->pb, file.c_str(), AVIO_FLAG_WRITE) >= 0 &&
           avformat_write_header(output_.get(), nullptr) >= 0;
  }

  // Each file's clock starts at zero, as a camera's does.
  bool Write(const AVPacket& source, const AVFormatContext& input, double start) {
    // Works on a clone so that the packets held in ScenePackets keep their original times.
    const PacketPtr packet(av_packet_clone(&source));
    if (!packet) return false;
    const AVRational time_base = input.streams[packet->stream_index]->time_base;
    // The start expressed in the source time base and rounded: 2.0 s at 1/90000 moves both pts and
    // dts back by 180000.
    const int64_t moved = static_cast<int64_t>(start / av_q2d(time_base) + 0.5);
    packet->pts -= moved;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts -= moved;
    av_packet_rescale_ts(packet.get(), time_base,
                         output_->streams[packet->stream_index]->time_base);
    // A byte position in the source means nothing in the new file, so it is cleared.
    packet->pos = -1;
    // The interleaving muxer orders the streams itself, so packets can be handed over in the order
    // they were read.
    return av_interleaved_write_frame(output_.get(), packet.get()) >= 0;
  }

  bool Close() { return av_write_trailer(output_.get()) >= 0; }

 private:
  std::unique_ptr<AVFormatContext, OutputFree> output_;
};

}  // namespace

// recorded_at fills both lastUpdate and CreationDate. Every other value, the duration and the time
// code included, is fixed text whatever the source clip holds.
std::string ClipSidecarXml(const std::string& recorded_at, const std::string& camera_model) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<NonRealTimeMeta xmlns=\"urn:schemas-professionalDisc:nonRealTimeMeta:ver.2.20\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" lastUpdate=\"" +
         recorded_at +
         "\">\n"
         "\t<TargetMaterial umidRef=\"060A2B340101010501010D4313000000\"/>\n"
         "\t<Duration value=\"50\"/>\n"
         "\t<LtcChangeTable tcFps=\"25\" halfStep=\"false\">\n"
         "\t\t<LtcChange frameCount=\"0\" value=\"00000010\" status=\"increment\"/>\n"
         "\t</LtcChangeTable>\n"
         "\t<CreationDate value=\"" +
         recorded_at +
         "\"/>\n"
         "\t<VideoFormat>\n"
         "\t\t<VideoFrame videoCodec=\"AVC_1920_1080_HP@L42\" captureFps=\"25p\" "
         "formatFps=\"25p\"/>\n"
         "\t</VideoFormat>\n"
         "\t<Device manufacturer=\"Sony\" modelName=\"" +
         camera_model +
         "\" serialNo=\"4294967295\"/>\n"
         "\t<RecordingMode type=\"normal\" cacheRec=\"false\"/>\n"
         "\t<Lens modelName=\"FE 24-105mm F4 G OSS\"/>\n"
         "</NonRealTimeMeta>\n";
}

// Lays out the card under root/PRIVATE/M4ROOT and numbers the clips from 1 in the order given. The
// std::filesystem calls throw on failure, and files already there are overwritten.
WrittenXavcCard WriteXavcCard(const fs::path& root, const std::vector<XavcClip>& clips) {
  WrittenXavcCard card;
  card.m4root = root / "PRIVATE" / "M4ROOT";
  for (const char* folder : {"CLIP", "THMBNL", "SUB", "GENERAL"}) {
    fs::create_directories(card.m4root / folder);
  }
  for (size_t index = 0; index < clips.size(); ++index) {
    const int number = static_cast<int>(index) + 1;
    const fs::path clip = card.m4root / "CLIP" / NumberedName("C", number, ".MP4");
    const fs::path sidecar = card.m4root / "CLIP" / NumberedName("C", number, "M01.XML");
    fs::copy_file(clips[index].source, clip, fs::copy_options::overwrite_existing);
    Save(sidecar, ClipSidecarXml(clips[index].recorded_at, clips[index].camera_model));
    // A proxy is a whole MP4 too: the reader must leave it out by its folder alone.
    fs::copy_file(clips[index].source, card.m4root / "SUB" / NumberedName("C", number, "S03.MP4"),
                  fs::copy_options::overwrite_existing);
    Save(card.m4root / "THMBNL" / NumberedName("C", number, "T01.JPG"), "\xFF\xD8\xFF\xD9");
    card.clips.push_back(clip);
    card.sidecars.push_back(sidecar);
  }
  Save(card.m4root / "MEDIAPRO.XML", MediaProfileXml(clips.size()));
  Save(card.m4root / "STATUS.BIN", std::string(16, '\0'));
  return card;
}

// ok is set only when every part has been opened, filled and finished. On the first failure the
// function returns with the error and the file names so far, and the files written up to then stay
// on disk.
SceneResult WriteDcimScene(const fs::path& root, const DcimScene& scene) {
  SceneResult result;
  ScenePackets read;
  if (!ReadScene(scene.source, read, result.error)) return result;
  const std::vector<double> starts = PartStarts(read, scene.part_limit);
  const AVStream& video = *read.input->streams[read.video];
  // The rate used to count time code frames; a stream with no average frame rate is taken as 25/1.
  const AVRational rate = video.avg_frame_rate.num > 0 ? video.avg_frame_rate : AVRational{25, 1};
  fs::path folder = root / scene.folder;
  fs::create_directories(folder);

  // Every part is opened before any packet is written, since packets are routed by time and one
  // belonging to an earlier part can be read after a later part's first packet.
  std::vector<ScenePart> parts(starts.size());
  int number = scene.first_number;
  for (size_t index = 0; index < starts.size(); ++index, ++number) {
    // Numbering rolls over into the next folder: first_number 9998 with three parts gives 9998,
    // 9999, and then 1 in the folder after.
    if (number > scene.last_number) {
      folder = NextDcimFolder(folder);
      fs::create_directories(folder);
      number = 1;
    }
    result.files.push_back(folder / NumberedName(scene.prefix, number, scene.extension));
    if (!parts[index].Open(result.files.back(), *read.input, scene, starts[index], rate)) {
      result.error = "cannot write " + result.files.back().string();
      return result;
    }
  }
  // A packet goes to the file its time falls in; sound a moment before a file's first
  // picture stays with the file before.
  for (const PacketPtr& packet : read.packets) {
    const double seconds = Seconds(*packet, *read.input);
    // The 1e-6 keeps a packet at a start time in the file that this time starts, even when
    // rounding puts it a hair below. With starts 0 and 1.0, sound at 0.98 s goes to the first file
    // and a packet at 1.0 s to the second. A packet before 0 goes to the first file.
    const auto after = std::upper_bound(starts.begin(), starts.end(), seconds + 1e-6);
    const size_t part =
        after == starts.begin() ? 0 : static_cast<size_t>(after - starts.begin()) - 1;
    if (!parts[part].Write(*packet, *read.input, starts[part])) {
      result.error = "cannot write " + result.files[part].string();
      return result;
    }
  }
  // Trailers are written only after every packet has been routed, and a part that received no
  // packets is finished as well.
  for (size_t index = 0; index < parts.size(); ++index) {
    if (!parts[index].Close()) {
      result.error = "cannot finish " + result.files[index].string();
      return result;
    }
  }
  result.ok = true;
  return result;
}
