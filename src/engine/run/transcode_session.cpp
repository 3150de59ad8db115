#include "engine/run/transcode_session.h"

#include <variant>

void WritePacket(PacketWriter& writer, AVFormatContext& output, OutputStream& stream,
                 AVPacket& packet) {
  if (packet.pts != AV_NOPTS_VALUE) {
    stream.muxed_time = packet.pts + packet.duration;
  } else {
    stream.muxed_time += packet.duration;
  }
  // Time stamps that a demuxer interpolated may repeat; muxers refuse a decoding time that
  // does not move on, so it is moved on by one tick.
  if (packet.dts != AV_NOPTS_VALUE && stream.last_dts != AV_NOPTS_VALUE &&
      packet.dts <= stream.last_dts) {
    packet.dts = stream.last_dts + 1;
    if (packet.pts != AV_NOPTS_VALUE && packet.pts < packet.dts) packet.pts = packet.dts;
  }
  if (packet.dts != AV_NOPTS_VALUE) stream.last_dts = packet.dts;
  const int64_t time = packet.pts;
  if (av_interleaved_write_frame(&output, &packet) < 0) {
    // A packet the muxer refuses is lost alone; a file that cannot be written ends the run.
    if (output.pb && output.pb->error < 0) writer.failed = true;
    return;
  }
  if (stream.packets_written++ == 0) stream.first_packet_time = time;
}

PictureStage* PicturesOf(const OutputStream& stream) {
  const PictureState* state = std::get_if<PictureState>(&stream.stage);
  return state ? state->pictures.get() : nullptr;
}

void WriteEncodedPackets(PacketWriter& writer, AVFormatContext& output, OutputStream& stream,
                         int64_t time_shift) {
  AVPacket& packet = *writer.packet;
  while (avcodec_receive_packet(stream.encoder, &packet) >= 0) {
    packet.stream_index = stream.stream_index;
    if (time_shift != 0) {
      if (packet.pts != AV_NOPTS_VALUE) packet.pts += time_shift;
      if (packet.dts != AV_NOPTS_VALUE) packet.dts += time_shift;
    }
    av_packet_rescale_ts(&packet, stream.encoder->time_base, stream.stream->time_base);
    WritePacket(writer, output, stream, packet);
    av_packet_unref(&packet);
  }
}
