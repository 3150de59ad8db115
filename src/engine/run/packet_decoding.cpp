#include "engine/run/packet_decoding.h"

#include <algorithm>
#include <cstdio>
#include <variant>

#include "engine/picture/preview_picture.h"
#include "engine/picture/video_output.h"
#include "engine/sound/audio_output.h"

namespace {

// How far one picture moves the stream's clock, in microseconds.
int64_t PictureDuration(const InputStream& input) {
  const AVRational rate = PictureRate(input);
  return av_rescale(AV_TIME_BASE, rate.den, rate.num);
}

// How far decoded sound moves the clock. The count is made in 16-bit samples, the format
// every decoder gave out when this rule was set, so it truncates the same way.
int64_t SoundDuration(const AVFrame& samples) {
  const int channels = samples.ch_layout.nb_channels;
  if (channels <= 0 || samples.sample_rate <= 0) return 0;
  const int64_t bytes = static_cast<int64_t>(samples.nb_samples) * channels * 2;
  return 500000 * bytes / (static_cast<int64_t>(channels) * samples.sample_rate);
}

int64_t CopiedSoundDuration(const InputStream& input) {
  const AVCodecParameters& parameters = *input.stream->codecpar;
  const int frame_size =
      input.decoder->frame_size ? input.decoder->frame_size : parameters.frame_size;
  return parameters.sample_rate > 0
             ? static_cast<int64_t>(AV_TIME_BASE) * frame_size / parameters.sample_rate
             : 0;
}

EncodingTarget TargetOf(Job& job, OutputStream& output) {
  TranscodeSession& session = job.session;
  return {*session.output_files[output.file_index].container, output, session.writer, job.outcome,
          job.status};
}

void NoteFirstUnit(JobOutcome& outcome, AVMediaType type, int64_t time) {
  int64_t& first =
      type == AVMEDIA_TYPE_VIDEO ? outcome.first_picture_time : outcome.first_sound_time;
  if (first == JobOutcome::kNoTime) first = time;
}

void ServeDecoded(Job& job, int source_index, AVFrame& frame) {
  const int64_t time = job.session.input_streams[source_index].pts;
  for (OutputStream& output : job.session.output_streams) {
    if (output.source_index != source_index || !output.encoding_needed) continue;
    if (output.encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
      PicturesOf(output)->Push(frame, time);
    } else if (output.encoder->codec_type == AVMEDIA_TYPE_AUDIO) {
      NoteFirstUnit(job.outcome, AVMEDIA_TYPE_AUDIO, time);
      const JobRequest& request = job.settings.request;
      EncodeAudio(
          TargetOf(job, output), std::get<SoundState>(output.stage),
          {request.sound_placement.joins_another_file, request.container.hides_encoder_delay},
          frame);
    }
  }
}

// Beside a picture, the job's clock starts with the first picture: sound that has ended
// before it is left out, unless it was lined up against the picture when it was encoded.
bool EndsBeforePicture(const SoundPlacement& placement, const EncodingTarget& copy,
                       const InputStream& input, const AVPacket& packet) {
  if (copy.stream.encoder->codec_type != AVMEDIA_TYPE_AUDIO || placement.placed_end) return false;
  const AVFormatContext& container = copy.container;
  bool beside_picture = false;
  for (unsigned index = 0; index < container.nb_streams; ++index) {
    beside_picture |= container.streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
  }
  const int64_t duration = av_rescale_q(packet.duration, input.stream->time_base, AV_TIME_BASE_Q);
  return beside_picture && input.pts + duration <= 0;
}

// A packet's length, in its own time base; the last packet of sound encoded ahead ends where
// the sound did.
int64_t PlacedDuration(const SoundPlacement& placement, const OutputStream& output,
                       const AVPacket& packet, AVRational time_base) {
  if (output.encoder->codec_type != AVMEDIA_TYPE_AUDIO || !placement.placed_end ||
      packet.pts == AV_NOPTS_VALUE) {
    return packet.duration;
  }
  const int64_t end = av_rescale_q(*placement.placed_end, AV_TIME_BASE_Q, time_base);
  return std::clamp<int64_t>(end - packet.pts, 0, packet.duration);
}

// The sampling rate an ADTS header names, as an index into the standard's table; -1 for a
// packet that does not start with one.
int AdtsRateIndex(const AVPacket& packet) {
  if (packet.size < 7 || packet.data[0] != 0xFF || (packet.data[1] & 0xF6) != 0xF0) return -1;
  return (packet.data[2] >> 2) & 0x0F;
}

// A copied AAC stream keeps the set-up of its first frame: a container holds one for the whole
// stream, and the muxer takes the headers off every frame.
void WatchCopiedSoundRate(const AVPacket& packet, CopyState& copy, JobOutcome& outcome) {
  const int rate_index = AdtsRateIndex(packet);
  if (rate_index < 0) return;
  if (copy.aac_rate_index < 0) copy.aac_rate_index = rate_index;
  if (rate_index != copy.aac_rate_index) outcome.copied_sound_changed_rate = true;
}

void CopyPacket(const SoundPlacement& placement, const EncodingTarget& destination,
                const InputStream& input, const AVPacket& packet) {
  OutputStream& output = destination.stream;
  const bool key_frame = packet.flags & AV_PKT_FLAG_KEY;
  // A copy starts at a key frame: what comes before it cannot be decoded.
  if (output.frame_number == 0 && !key_frame) return;
  if (EndsBeforePicture(placement, destination, input, packet)) return;
  if (output.encoder->codec_type == AVMEDIA_TYPE_VIDEO) ++output.next_frame_index;
  NoteFirstUnit(destination.outcome, output.encoder->codec_type, input.pts);
  if (input.stream->codecpar->codec_id == AV_CODEC_ID_AAC) {
    WatchCopiedSoundRate(packet, std::get<CopyState>(output.stage), destination.outcome);
  }

  AVPacket& copy = *destination.writer.packet;
  if (av_packet_ref(&copy, &packet) < 0) return;
  const AVRational from = input.stream->time_base;
  const AVRational to = output.stream->time_base;
  copy.stream_index = output.stream_index;
  copy.pts = packet.pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(packet.pts, from, to);
  copy.dts = packet.dts == AV_NOPTS_VALUE ? av_rescale_q(input.pts, AV_TIME_BASE_Q, to)
                                          : av_rescale_q(packet.dts, from, to);
  copy.duration = av_rescale_q(PlacedDuration(placement, output, packet, from), from, to);
  copy.pos = -1;
  WritePacket(destination.writer, destination.container, output, copy);
  ++output.frame_number;
  av_packet_unref(&copy);
}

void ServeCopies(Job& job, int source_index, const InputStream& input, const AVPacket& packet) {
  for (OutputStream& output : job.session.output_streams) {
    if (output.source_index == source_index && !output.encoding_needed) {
      CopyPacket(job.settings.request.sound_placement, TargetOf(job, output), input, packet);
    }
  }
}

// Decodes the packet (or drains the decoder) and serves every decoded unit in turn.
int DecodeAndServe(Job& job, InputStream& input, int index, const AVPacket* packet) {
  AVCodecContext& decoder = *input.decoder;
  const int sent = avcodec_send_packet(&decoder, packet);
  if (sent < 0 && sent != AVERROR_EOF) return kPacketUndecodable;
  AVFrame& frame = *job.session.decoded_frame;
  for (int units = 0;; ++units) {
    const int received = avcodec_receive_frame(&decoder, &frame);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
    if (received < 0) return kPacketUndecodable;
    // The unit's own time stamp says when it plays; the stream's rate only fills in where a
    // unit has none.
    input.pts =
        frame.best_effort_timestamp != AV_NOPTS_VALUE
            ? av_rescale_q(frame.best_effort_timestamp, input.stream->time_base, AV_TIME_BASE_Q)
            : input.next_pts;
    input.next_pts = input.pts;
    if (decoder.codec_type == AVMEDIA_TYPE_VIDEO) {
      PreviewPicture(job.preview, job.status.preview_enabled, decoder, frame, false);
      job.status.decoded_frames.fetch_add(1);
      input.next_pts += PictureDuration(input);
    } else {
      if (units > 0 && packet) {
        std::fprintf(stderr, "Multiple frames in a packet from stream %d\n", packet->stream_index);
      }
      input.next_pts += SoundDuration(frame);
    }
    ServeDecoded(job, index, frame);
    av_frame_unref(&frame);
  }
  return kPacketDone;
}

int CopyAndServe(Job& job, InputStream& input, int index, const AVPacket* packet) {
  input.pts = input.next_pts;
  const AVMediaType type = input.stream->codecpar->codec_type;
  if (type == AVMEDIA_TYPE_AUDIO) input.next_pts += CopiedSoundDuration(input);
  if (type == AVMEDIA_TYPE_VIDEO) input.next_pts += PictureDuration(input);
  if (packet) ServeCopies(job, index, input, *packet);
  return kPacketDone;
}

int FlushEncoders(Job& job, int source_index) {
  for (OutputStream& output : job.session.output_streams) {
    if (output.source_index != source_index || !output.encoding_needed) continue;
    if (output.encoder->codec_type == AVMEDIA_TYPE_AUDIO) {
      if (!FlushAudio(TargetOf(job, output), std::get<SoundState>(output.stage))) {
        return kAudioFlushFailed;
      }
    } else if (output.encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
      PicturesOf(output)->Drain();
    }
  }
  return kPacketDone;
}

}  // namespace

AVRational PictureRate(const InputStream& input) {
  for (AVRational rate :
       {input.decoder->framerate, input.stream->avg_frame_rate, input.stream->r_frame_rate}) {
    if (IsPlausiblePictureRate(rate)) return rate;
  }
  return kFallbackPictureRate;
}

bool IsPlausiblePictureRate(AVRational rate) {
  return rate.num > 0 && rate.den > 0 && av_cmp_q(rate, kSlowestPictureRate) >= 0 &&
         av_cmp_q(rate, kFastestPictureRate) <= 0;
}

int ProcessPacket(Job& job, InputStream& input, int index, const AVPacket* packet) {
  if (input.next_pts == AV_NOPTS_VALUE) input.next_pts = input.pts;
  if (packet && packet->dts != AV_NOPTS_VALUE) {
    input.pts = input.next_pts = av_rescale_q(packet->dts, input.stream->time_base, AV_TIME_BASE_Q);
  }
  const AVMediaType type = input.stream->codecpar->codec_type;
  const bool copied_subtitle = type == AVMEDIA_TYPE_SUBTITLE && !input.decoding_needed;
  if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && !copied_subtitle) {
    return kPacketUndecodable;
  }
  const int result = input.decoding_needed ? DecodeAndServe(job, input, index, packet)
                                           : CopyAndServe(job, input, index, packet);
  if (packet || result < 0) return result;
  return FlushEncoders(job, index);
}
