/*
 * Decodes a file with FFmpeg and turns it into MediaEvents. FindMediaEvents picks the best video
 * and audio streams and feeds every packet to its decoder. It hands each picture, and each sound
 * frame mixed to mono float, to an EventFinder, which records first times, counts pictures and
 * marks flashes and beeps as they arrive. SyncOffsets pairs those events afterwards, and
 * LargestInterleaveGap reads the packets again without decoding.
 */
#include "support/media_events.h"

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "engine/run/av_handles.h"

namespace {

InputContainerPtr Open(const std::filesystem::path& path) {
  AVFormatContext* context = nullptr;
  // The "file:" protocol prefix makes FFmpeg read the path as a local file even when it contains a
  // colon.
  if (avformat_open_input(&context, ("file:" + path.string()).c_str(), nullptr, nullptr) < 0) {
    return nullptr;
  }
  // Wrapping the context before stream probing means a failure there still closes it.
  InputContainerPtr input(context);
  if (avformat_find_stream_info(context, nullptr) < 0) return nullptr;
  return input;
}

CodecContextPtr OpenDecoder(const AVStream& stream) {
  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0) return nullptr;
  // The decoder reads packet stamps in the stream's time base, which is the base FrameTime later
  // uses to convert frame stamps.
  decoder->pkt_timebase = stream.time_base;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return nullptr;
  return decoder;
}

// Mean of the middle part of the luma plane, 0 to 255; every format we meet is planar YUV.
double MeanLuma(const AVFrame& picture) {
  double sum = 0;
  int count = 0;
  // Samples every fourth row and column of the central half in each direction. For 1920x1080 that
  // is rows 270 to 806 (135 rows) by columns 480 to 1436 (240 columns), which gives 32400 samples.
  for (int y = picture.height / 4; y < picture.height * 3 / 4; y += 4) {
    const uint8_t* row = picture.data[0] + static_cast<ptrdiff_t>(y) * picture.linesize[0];
    for (int x = picture.width / 4; x < picture.width * 3 / 4; x += 4) {
      sum += row[x];
      ++count;
    }
  }
  // A zero-sized picture reads as dark.
  return count ? sum / count : 0;
}

class EventFinder {
 public:
  explicit EventFinder(MediaEvents& events) : events_(events) {}

  void Picture(const AVFrame& picture, double time) {
    if (!events_.has_picture) events_.first_picture = time;
    events_.has_picture = true;
    ++events_.pictures;
    const bool bright = MeanLuma(picture) > 128;
    // Only a dark-to-bright change counts, so a long white stretch gives one flash; a bright first
    // picture counts too, since was_bright_ starts false.
    if (bright && !was_bright_) events_.flashes.push_back(time);
    was_bright_ = bright;
  }

  // Mono float samples starting at `time`.
  void Sound(const float* samples, int count, int rate, double time) {
    if (!events_.has_sound) events_.first_sound = time;
    events_.has_sound = true;
    for (int i = 0; i < count; ++i) {
      if (std::fabs(samples[i]) <= kLoud) {
        ++quiet_samples_;
        continue;
      }
      // A beep needs more than rate/10 quiet samples before it, which is 4800 at 48 kHz (0.1 s).
      // The count carries across calls and starts huge, so the file's first loud sample is always
      // a beep.
      if (quiet_samples_ > rate / 10) events_.beeps.push_back(time + static_cast<double>(i) / rate);
      quiet_samples_ = 0;
    }
  }

 private:
  // Absolute amplitude on the float scale, where full scale is 1.0.
  static constexpr double kLoud = 0.1;
  MediaEvents& events_;
  bool was_bright_ = false;
  int quiet_samples_ = 1 << 30;
};

double FrameTime(const AVFrame& frame, AVRational time_base) {
  const int64_t stamp = frame.best_effort_timestamp;
  // A frame without any time stamp is placed at 0 s.
  return stamp == AV_NOPTS_VALUE ? 0.0 : stamp * av_q2d(time_base);
}

struct SwrFree {
  void operator()(SwrContext* context) const { swr_free(&context); }
};

}  // namespace

std::optional<MediaEvents> FindMediaEvents(const std::filesystem::path& path) {
  InputContainerPtr input = Open(path);
  if (!input) return std::nullopt;
  const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  CodecContextPtr video_decoder = video >= 0 ? OpenDecoder(*input->streams[video]) : nullptr;
  CodecContextPtr audio_decoder = audio >= 0 ? OpenDecoder(*input->streams[audio]) : nullptr;
  std::unique_ptr<SwrContext, SwrFree> to_mono;

  MediaEvents events;
  EventFinder finder(events);
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  std::vector<float> mono;
  // Pulls every frame the decoder has ready and routes it by stream index.
  const auto drain = [&](AVCodecContext* decoder, int index) {
    const AVRational time_base = input->streams[index]->time_base;
    while (avcodec_receive_frame(decoder, frame.get()) >= 0) {
      const double time = FrameTime(*frame, time_base);
      if (index == video) {
        finder.Picture(*frame, time);
      } else {
        // The resampler is built lazily from the first sound frame's layout, format and rate, and
        // it keeps the same rate.
        if (!to_mono) {
          AVChannelLayout mono_layout = AV_CHANNEL_LAYOUT_MONO;
          SwrContext* context = nullptr;
          swr_alloc_set_opts2(&context, &mono_layout, AV_SAMPLE_FMT_FLT, frame->sample_rate,
                              &frame->ch_layout, static_cast<AVSampleFormat>(frame->format),
                              frame->sample_rate, 0, nullptr);
          to_mono.reset(context);
          if (!context || swr_init(context) < 0) return;
        }
        // Leaves a margin over the input count because swr_convert may release buffered samples
        // along with this frame's samples.
        mono.resize(frame->nb_samples + 256);
        uint8_t* out[] = {reinterpret_cast<uint8_t*>(mono.data())};
        const int made =
            swr_convert(to_mono.get(), out, static_cast<int>(mono.size()),
                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (made > 0) finder.Sound(mono.data(), made, frame->sample_rate, time);
      }
      av_frame_unref(frame.get());
    }
  };
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    AVCodecContext* decoder = packet->stream_index == video   ? video_decoder.get()
                              : packet->stream_index == audio ? audio_decoder.get()
                                                              : nullptr;
    // Packets of other streams, or packets a decoder refuses, are skipped.
    if (decoder && avcodec_send_packet(decoder, packet.get()) >= 0) {
      drain(decoder, packet->stream_index);
    }
    av_packet_unref(packet.get());
  }
  for (auto [decoder, index] :
       {std::pair{video_decoder.get(), video}, {audio_decoder.get(), audio}}) {
    if (!decoder) continue;
    // A null packet puts the decoder into draining, so frames it still holds come out.
    avcodec_send_packet(decoder, nullptr);
    drain(decoder, index);
  }
  return events;
}

std::vector<double> SyncOffsets(const MediaEvents& events) {
  std::vector<double> offsets;
  for (double flash : events.flashes) {
    for (double beep : events.beeps) {
      // Each flash takes the first beep, in list order, within 0.5 s. For example, a flash at
      // 1.000 with beeps at 0.40 and 1.04 gives +0.04, and a flash with no nearby beep gives
      // nothing.
      if (std::fabs(beep - flash) < 0.5) {
        offsets.push_back(beep - flash);
        break;
      }
    }
  }
  return offsets;
}

double LargestInterleaveGap(const std::filesystem::path& path) {
  InputContainerPtr input = Open(path);
  if (!input) return -1;
  const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int audio = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (video < 0 || audio < 0) return -1;
  PacketPtr packet(av_packet_alloc());
  std::optional<double> picture_time, sound_time;
  double largest = 0;
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    // The decode stamp is preferred because it follows the storage order.
    const int64_t stamp = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
    if (stamp != AV_NOPTS_VALUE &&
        (packet->stream_index == video || packet->stream_index == audio)) {
      const double time = stamp * av_q2d(input->streams[packet->stream_index]->time_base);
      (packet->stream_index == video ? picture_time : sound_time) = time;
      if (picture_time && sound_time)
        largest = std::max(largest, std::fabs(*picture_time - *sound_time));
    }
    av_packet_unref(packet.get());
  }
  // Either stream without one stamped packet makes the result -1.
  return picture_time && sound_time ? largest : -1;
}
