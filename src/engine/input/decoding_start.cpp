#include "engine/input/decoding_start.h"

#include <algorithm>

#include "engine/input/local_file_url.h"
#include "engine/input/recording_check.h"
#include "engine/run/av_handles.h"

namespace {

// A picture is shown at most this long after it is decoded: the encoded formats' longest gap.
constexpr int64_t kLongestComposition = AV_TIME_BASE;
// Enough pictures for a group with B-pictures to show its first; a stream whose first pictures
// all lie is not mended here.
constexpr int kPicturesLooked = 8;
// Packets read at most: sound and tables come between the pictures.
constexpr int kPacketsRead = 400;

}  // namespace

std::optional<int64_t> PictureStartByDecodingTime(const std::filesystem::path& file,
                                                  int stream_id) {
  const AVInputFormat* format = RecordingFormat(file);
  if (!format) return std::nullopt;
  const InputContainerPtr container = OpenLocalFile(file, format);
  if (!container) return std::nullopt;
  AVFormatContext* context = container.get();
  const PacketPtr packet(av_packet_alloc());
  if (!packet) return std::nullopt;
  std::optional<int64_t> start;
  int pictures = 0;
  for (int read = 0; read < kPacketsRead && pictures < kPicturesLooked; ++read) {
    if (av_read_frame(context, packet.get()) < 0) break;
    const AVStream& stream = *context->streams[packet->stream_index];
    if (stream.id == stream_id && packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE) {
      ++pictures;
      const int64_t pts = av_rescale_q(packet->pts, stream.time_base, AV_TIME_BASE_Q);
      const int64_t dts = av_rescale_q(packet->dts, stream.time_base, AV_TIME_BASE_Q);
      if (pts >= dts && pts - dts <= kLongestComposition) {
        start = start ? std::min(*start, pts) : pts;
      }
    }
    av_packet_unref(packet.get());
  }
  return start;
}
