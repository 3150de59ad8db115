#include "inspect/stream_ends.h"

#include <algorithm>
#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "inspect/local_input.h"

namespace {

struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// Enough pictures from the start that a reordered stream's earliest one is among them.
constexpr int kHeadPictures = 16;
constexpr int64_t kHeadBytes = 4 << 20;
// A camcorder's 24 Mbit/s stream fills 2 MB in about two thirds of a second: several pictures,
// and every picture reordered around the last one.
constexpr int64_t kTailBytes = 2 << 20;

int FirstVideoStream(const AVFormatContext* input) {
  for (unsigned index = 0; index < input->nb_streams; ++index) {
    if (input->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      return static_cast<int>(index);
    }
  }
  return -1;
}

// Reads packets until `enough` says so or the file ends, keeping the picture stream's times.
template <typename Enough>
void ReadPictureTimes(AVFormatContext* input, int video, std::vector<int64_t>& times,
                      Enough enough) {
  const PacketPtr packet(av_packet_alloc());
  while (packet && !enough() && av_read_frame(input, packet.get()) >= 0) {
    if (packet->stream_index == video && packet->pts != AV_NOPTS_VALUE) {
      times.push_back(packet->pts);
    }
    av_packet_unref(packet.get());
  }
}

// The shortest step between two pictures' times: one picture's length.
int64_t ShortestStep(std::vector<int64_t> times) {
  std::sort(times.begin(), times.end());
  int64_t step = 0;
  for (size_t index = 1; index < times.size(); ++index) {
    const int64_t difference = times[index] - times[index - 1];
    if (difference > 0 && (step == 0 || difference < step)) step = difference;
  }
  return step;
}

}  // namespace

StreamEnds ReadStreamEnds(const std::filesystem::path& file) {
  StreamEnds ends;
  const LocalInputPtr input = OpenLocalInput(file);
  if (!input) return ends;
  ends.transport_stream = std::string(input->iformat->name) == "mpegts";
  const int video = FirstVideoStream(input.get());
  if (!ends.transport_stream || video < 0) return ends;

  std::vector<int64_t> head;
  ReadPictureTimes(input.get(), video, head, [&] {
    return head.size() >= kHeadPictures || avio_tell(input->pb) > kHeadBytes;
  });
  // Streams the PMT names are all known once its first pictures have been read.
  for (unsigned index = 0; index < input->nb_streams; ++index) {
    const AVStream* stream = input->streams[index];
    ends.streams.emplace_back(stream->id, static_cast<int>(stream->codecpar->codec_id));
  }
  if (head.empty()) return ends;

  std::vector<int64_t> tail = head;
  const int64_t size = avio_size(input->pb);
  if (size > 0 && avio_tell(input->pb) < size - kTailBytes) {
    tail.clear();
    // A failed seek reads on from where the head stopped: slower, not wrong.
    av_seek_frame(input.get(), -1, size - kTailBytes, AVSEEK_FLAG_BYTE);
  }
  ReadPictureTimes(input.get(), video, tail, [] { return false; });
  if (tail.empty()) return ends;

  const AVRational time_base = input->streams[video]->time_base;
  const AVRational microseconds = {1, AV_TIME_BASE};
  ends.has_pictures = true;
  ends.first_picture_us =
      av_rescale_q(*std::min_element(head.begin(), head.end()), time_base, microseconds);
  ends.last_picture_us =
      av_rescale_q(*std::max_element(tail.begin(), tail.end()), time_base, microseconds);
  ends.picture_us = av_rescale_q(ShortestStep(tail), time_base, microseconds);
  return ends;
}

std::optional<uintmax_t> FirstKeyPictureIn(const std::filesystem::path& file, uintmax_t from,
                                           uintmax_t to) {
  const LocalInputPtr input = OpenLocalInput(file);
  if (!input) return std::nullopt;
  const int video = FirstVideoStream(input.get());
  if (video < 0) return std::nullopt;
  if (from > 0 &&
      av_seek_frame(input.get(), -1, static_cast<int64_t>(from), AVSEEK_FLAG_BYTE) < 0) {
    return std::nullopt;
  }
  const PacketPtr packet(av_packet_alloc());
  while (packet && av_read_frame(input.get(), packet.get()) >= 0) {
    const int64_t position = packet->pos;
    const bool key = packet->stream_index == video && (packet->flags & AV_PKT_FLAG_KEY) != 0;
    av_packet_unref(packet.get());
    if (position >= 0 && static_cast<uintmax_t>(position) >= to) break;
    if (key && position >= 0 && static_cast<uintmax_t>(position) >= from) {
      return static_cast<uintmax_t>(position);
    }
  }
  return std::nullopt;
}
