/*
 * Opens a file through libavformat and reads its packets from a byte position to find where the
 * first key picture of its first video stream starts. The context and packet sit in owners whose
 * deleters call the library's free functions, so every early return releases them.
 */
#include "inspect/key_pictures.h"

#include <memory>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

struct InputClose {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputClose>;
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

int FirstVideoStream(const AVFormatContext* input) {
  for (unsigned index = 0; index < input->nb_streams; ++index) {
    if (input->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      return static_cast<int>(index);
    }
  }
  return -1;
}

}  // namespace

std::optional<uintmax_t> FirstKeyPictureIn(const std::filesystem::path& file, uintmax_t from,
                                           uintmax_t to) {
  AVFormatContext* opened = nullptr;
  // Without the protocol a name such as "concat:a.mts|b.mts" would be read as another protocol.
  const std::string url = "file:" + file.string();
  // On failure the library frees the context itself.
  if (avformat_open_input(&opened, url.c_str(), nullptr, nullptr) != 0) return std::nullopt;
  const InputPtr input(opened);
  const int video = FirstVideoStream(input.get());
  if (video < 0) return std::nullopt;
  // Stream -1 with a byte seek lets the demuxer find its place near `from`; packets it gives from
  // before `from` are still passed over by the check in the loop.
  if (from > 0 &&
      av_seek_frame(input.get(), -1, static_cast<int64_t>(from), AVSEEK_FLAG_BYTE) < 0) {
    return std::nullopt;
  }
  const PacketPtr packet(av_packet_alloc());
  while (packet && av_read_frame(input.get(), packet.get()) >= 0) {
    const int64_t position = packet->pos;
    const bool key = packet->stream_index == video && (packet->flags & AV_PKT_FLAG_KEY) != 0;
    // Position and flag are copied out first, since unreferencing resets the packet's fields.
    av_packet_unref(packet.get());
    // A packet with no known position (-1) neither ends the search nor is taken.
    if (position >= 0 && static_cast<uintmax_t>(position) >= to) break;
    if (key && position >= 0 && static_cast<uintmax_t>(position) >= from) {
      return static_cast<uintmax_t>(position);
    }
  }
  return std::nullopt;
}
