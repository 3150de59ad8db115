#include "engine/sound/audio_output.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <libavutil/opt.h>
}

#include "engine/run/run_signals.h"

namespace {

// Sample-based encoders such as PCM take any amount; they are fed in pieces of this size.
constexpr int kSampleEncoderPiece = 4096;
// Time stamps further apart than this from where the sound has got to mark missing sound.
constexpr int64_t kGapTolerance = 2000;  // microseconds
// A camera's sound has no gaps of its own: a stretch missing from it is damage (a few lost
// packets, a bad block on the card). A longer jump is the clock's. A picture's gap is filled
// up to the same length, so that the two stay together after a stretch both lost.
constexpr int64_t kLongestSoundGap = AV_TIME_BASE;
// A clock that jumps back, or leaves a gap, this often is not believed at all: the sound goes
// on without any more silence, as it was recorded. So no more than a few seconds of silence
// are ever added to a recording's sound.
constexpr int kMostSoundClockJumps = 3;

int EncoderFrameSize(const AVCodecContext& encoder) {
  return encoder.frame_size > 1 ? encoder.frame_size : kSampleEncoderPiece;
}

// The resampling filter: 16 taps, 2^10 phases, no linear interpolation, cut-off at 0.8.
ResamplerPtr MakeResampler(const AVChannelLayout& output_layout, AVSampleFormat output_format,
                           int output_rate, const AVFrame& samples) {
  SwrContext* context = nullptr;
  // The library takes the layouts by pointer to non-const but only reads them.
  if (swr_alloc_set_opts2(&context, const_cast<AVChannelLayout*>(&output_layout), output_format,
                          output_rate, const_cast<AVChannelLayout*>(&samples.ch_layout),
                          static_cast<AVSampleFormat>(samples.format), samples.sample_rate, 0,
                          nullptr) < 0) {
    return nullptr;
  }
  ResamplerPtr resampler(context);
  av_opt_set_int(context, "filter_size", 16, 0);
  av_opt_set_int(context, "phase_shift", 10, 0);
  av_opt_set_int(context, "linear_interp", 0, 0);
  av_opt_set_double(context, "cutoff", 0.8, 0);
  if (swr_init(context) < 0) return nullptr;
  return resampler;
}

bool EnsureReformatter(SoundState& sound, const AVCodecContext& encoder, const AVFrame& samples) {
  const auto from = static_cast<AVSampleFormat>(samples.format);
  if (sound.reformatter && sound.reformatter_from == from) return true;
  sound.reformatter.reset();
  sound.reformatter =
      MakeResampler(samples.ch_layout, encoder.sample_fmt, samples.sample_rate, samples);
  if (!sound.reformatter) {
    std::fprintf(stderr, "Cannot convert %s sample format to %s sample format\n",
                 av_get_sample_fmt_name(from), av_get_sample_fmt_name(encoder.sample_fmt));
    return false;
  }
  sound.reformatter_from = from;
  return true;
}

// Makes room in converted_audio for `samples` per channel; it only ever grows.
bool ReserveConverted(SoundState& sound, const AVCodecContext& encoder, int samples) {
  AVFrame& converted = *sound.converted_audio;
  if (samples <= sound.converted_capacity) return true;
  av_frame_unref(&converted);
  converted.format = encoder.sample_fmt;
  converted.sample_rate = encoder.sample_rate;
  if (av_channel_layout_copy(&converted.ch_layout, &encoder.ch_layout) < 0) return false;
  converted.nb_samples = samples;
  if (av_frame_get_buffer(&converted, 0) < 0) return false;
  sound.converted_capacity = samples;
  return true;
}

// `samples` null: what the converter still holds.
const AVFrame* Convert(SwrContext& converter, SoundState& sound, const AVCodecContext& encoder,
                       const AVFrame* samples) {
  const int in_samples = samples ? samples->nb_samples : 0;
  const int room = swr_get_out_samples(&converter, in_samples);
  if (room < 0 || !ReserveConverted(sound, encoder, room)) return nullptr;
  AVFrame& converted = *sound.converted_audio;
  const auto** in = samples ? const_cast<const uint8_t**>(samples->extended_data) : nullptr;
  const int produced = swr_convert(&converter, converted.extended_data, room, in, in_samples);
  if (produced < 0) return nullptr;
  converted.nb_samples = produced;
  return &converted;
}

SoundShape ShapeOf(const AVFrame& samples) {
  const AVChannelLayout& layout = samples.ch_layout;
  return {samples.sample_rate, layout.nb_channels,
          layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0,
          static_cast<AVSampleFormat>(samples.format)};
}

// What the resampler still holds of the sound before a change goes into the fifo ahead of the
// sound after it.
void DrainResampler(SoundState& sound, const AVCodecContext& encoder) {
  const AVFrame* rest = Convert(*sound.resampler, sound, encoder, nullptr);
  if (rest && rest->nb_samples > 0) {
    av_audio_fifo_write(sound.fifo.get(), reinterpret_cast<void**>(rest->extended_data),
                        rest->nb_samples);
  }
}

// Sound that changes its rate, channels or sample format part way (a camera switching modes,
// recordings joined) gets a resampler of its own from the change on, so that every stretch
// keeps its speed and pitch.
bool EnsureResampler(SoundState& sound, const AVCodecContext& encoder, const AVFrame& samples,
                     JobOutcome& outcome) {
  const SoundShape shape = ShapeOf(samples);
  if (sound.resampler && sound.resampler_from == shape) return true;
  if (sound.resampler) {
    DrainResampler(sound, encoder);
    sound.resampler.reset();
  } else if (samples.format != AV_SAMPLE_FMT_S16) {
    std::fprintf(stderr, "Warning, using s16 intermediate sample format for resampling\n");
  }
  sound.resampler =
      MakeResampler(encoder.ch_layout, encoder.sample_fmt, encoder.sample_rate, samples);
  if (sound.resampler) {
    sound.resampler_from = shape;
    return true;
  }
  // Every later chunk tries again; the user is told once, after the job.
  outcome.message = JobMessage::kResamplerFailed;
  return false;
}

// The chunk in the encoder's rate, channels and sample format, or null when it is lost.
const AVFrame* InEncoderFormat(SoundState& sound, const AVCodecContext& encoder,
                               const AVFrame& samples, JobOutcome& outcome) {
  // The set-up compared the stream's first rate; sound may change it part way.
  if (encoder.ch_layout.nb_channels != samples.ch_layout.nb_channels ||
      encoder.sample_rate != samples.sample_rate) {
    sound.audio_resample = true;
  }
  if (sound.audio_resample) {
    if (!EnsureResampler(sound, encoder, samples, outcome)) return nullptr;
    return Convert(*sound.resampler, sound, encoder, &samples);
  }
  if (samples.format == encoder.sample_fmt) return &samples;
  if (!EnsureReformatter(sound, encoder, samples)) return nullptr;
  const AVFrame* converted = Convert(*sound.reformatter, sound, encoder, &samples);
  if (!converted) std::fprintf(stderr, "av_audio_convert() failed\n");
  return converted;
}

// The encoder frame holds one encoder frame: never more samples than that are asked of it.
bool PrepareEncoderFrame(AVFrame& frame, const AVCodecContext& encoder, int samples) {
  const int capacity = EncoderFrameSize(encoder);
  if (samples <= 0 || samples > capacity) return false;
  if (!frame.buf[0]) {
    frame.format = encoder.sample_fmt;
    frame.sample_rate = encoder.sample_rate;
    if (av_channel_layout_copy(&frame.ch_layout, &encoder.ch_layout) < 0) return false;
    frame.nb_samples = capacity;
    if (av_frame_get_buffer(&frame, 0) < 0) return false;
  }
  if (av_frame_make_writable(&frame) < 0) return false;
  frame.nb_samples = samples;
  return true;
}

bool SendToEncoder(const EncodingTarget& output, SoundState& sound, AVFrame* frame) {
  OutputStream& stream = output.stream;
  if (frame) {
    frame->pts = sound.samples_encoded;
    sound.samples_encoded += frame->nb_samples;
  }
  if (avcodec_send_frame(stream.encoder, frame) < 0) {
    std::fprintf(stderr, "Audio encoding failed\n");
    return false;
  }
  WriteEncodedPackets(output.writer, output.container, stream, sound.packet_time_shift);
  return true;
}

// Encodes `samples` taken from the fifo as one frame.
bool EncodeFromFifo(const EncodingTarget& output, SoundState& sound, int samples) {
  AVFrame& frame = *sound.encoder_frame;
  if (!PrepareEncoderFrame(frame, *output.stream.encoder, samples)) return false;
  if (av_audio_fifo_read(sound.fifo.get(), reinterpret_cast<void**>(frame.extended_data), samples) <
      samples) {
    return false;
  }
  return SendToEncoder(output, sound, &frame);
}

int64_t SamplesIn(int64_t microseconds, int sample_rate) {
  return av_rescale(microseconds, sample_rate, AV_TIME_BASE);
}

// Encodes every whole encoder frame the fifo holds.
bool EncodeWholeFrames(const EncodingTarget& output, SoundState& sound) {
  const int frame_size = EncoderFrameSize(*output.stream.encoder);
  while (av_audio_fifo_size(sound.fifo.get()) >= frame_size) {
    if (!EncodeFromFifo(output, sound, frame_size)) return false;
  }
  return true;
}

// Silence is made as it is encoded, an encoder frame at a time, so that a long stretch of it
// costs no memory and a stop is heard within it.
bool EncodeSilence(const EncodingTarget& output, SoundState& sound, int64_t samples) {
  const AVCodecContext& encoder = *output.stream.encoder;
  const int piece = EncoderFrameSize(encoder);
  if (!ReserveConverted(sound, encoder, piece)) return false;
  AVFrame& silence = *sound.converted_audio;
  av_samples_set_silence(silence.extended_data, 0, piece, silence.ch_layout.nb_channels,
                         static_cast<AVSampleFormat>(silence.format));
  for (int64_t left = samples; left > 0; left -= piece) {
    if (ShouldStop(output.status)) return false;
    const int count = static_cast<int>(std::min<int64_t>(left, piece));
    if (av_audio_fifo_write(sound.fifo.get(), reinterpret_cast<void**>(silence.extended_data),
                            count) < count) {
      return false;
    }
    if (!EncodeWholeFrames(output, sound)) return false;
  }
  return true;
}

bool HasPicture(const AVFormatContext& output) {
  for (unsigned index = 0; index < output.nb_streams; ++index) {
    if (output.streams[index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return true;
  }
  return false;
}

// Lines the sound up before its first sample is encoded. Beside a picture (in this file or in
// the one the sound will be joined with), the job's clock starts with the first picture:
// sound from before it is left out, and sound that starts later is preceded by silence.
// Where the container cannot mark the encoder's delay, that many samples more are left out
// and the packets are moved back, so the decoded sound falls where it belongs. Returns how
// many samples to leave out (negative: silence to add).
// `start_time`: the first chunk's, microseconds.
int64_t SoundStartAdjustment(SoundDestination destination, const AVFormatContext& output,
                             const AVCodecContext& encoder, int64_t start_time, SoundState& sound) {
  if (!destination.another_file && !HasPicture(output)) return 0;
  int64_t leave_out = SamplesIn(-start_time, encoder.sample_rate);
  if (!destination.hides_encoder_delay && encoder.initial_padding > 0) {
    leave_out += encoder.initial_padding;
    sound.packet_time_shift = encoder.initial_padding;
  }
  return leave_out;
}

// Keeps the sound where its time stamps say: a stretch of missing or undecodable sound
// becomes silence of the same length. A jump longer than any such stretch is the clock's, not
// the sound's: the sound goes on from where it was. Returns the silence to put before the
// chunk, in samples.
int64_t PlaceChunk(SoundDestination destination, const EncodingTarget& output, SoundState& sound,
                   const AVFrame& samples) {
  const OutputStream& stream = output.stream;
  const int64_t chunk_time = stream.sync_source->pts;
  int64_t silence = 0;
  if (!sound.sound_started) {
    sound.sound_started = true;
    sound.next_sound_time = chunk_time;
    sound.samples_to_leave_out =
        SoundStartAdjustment(destination, output.container, *stream.encoder, chunk_time, sound);
    silence = std::max<int64_t>(-sound.samples_to_leave_out, 0);
  } else if (const int64_t gap = chunk_time - sound.next_sound_time; gap > kGapTolerance) {
    // Every gap counts: a few lost stretches are damage, many are a clock gone wrong.
    ++sound.sound_clock_jumps;
    if (gap > kLongestSoundGap || sound.sound_clock_jumps >= kMostSoundClockJumps) {
      output.outcome.sound_clock_damaged = true;
    } else {
      silence = SamplesIn(gap, stream.encoder->sample_rate);
    }
    sound.next_sound_time = chunk_time;
  } else if (gap < -kGapTolerance) {
    ++sound.sound_clock_jumps;
  }
  sound.next_sound_time += av_rescale(samples.nb_samples, AV_TIME_BASE, samples.sample_rate);
  return silence;
}

}  // namespace

void EncodeAudio(const EncodingTarget& output, SoundState& sound, SoundDestination destination,
                 const AVFrame& samples) {
  const AVFrame* chunk = InEncoderFormat(sound, *output.stream.encoder, samples, output.outcome);
  if (!chunk) return;
  const int64_t silence = PlaceChunk(destination, output, sound, samples);
  if (silence > 0 && !EncodeSilence(output, sound, silence)) return;
  AVAudioFifo& fifo = *sound.fifo;
  if (av_audio_fifo_write(&fifo, reinterpret_cast<void**>(chunk->extended_data),
                          chunk->nb_samples) < chunk->nb_samples) {
    std::fprintf(stderr, "av_fifo_realloc2() failed\n");
    return;
  }
  if (sound.samples_to_leave_out > 0) {
    const int drained =
        static_cast<int>(std::min<int64_t>(sound.samples_to_leave_out, av_audio_fifo_size(&fifo)));
    av_audio_fifo_drain(&fifo, drained);
    sound.samples_to_leave_out -= drained;
  }
  EncodeWholeFrames(output, sound);
}

bool FlushAudio(const EncodingTarget& output, SoundState& sound) {
  const AVCodecContext& encoder = *output.stream.encoder;
  // Whatever a failed encode left behind goes out a frame at a time, as everything else does.
  if (!EncodeWholeFrames(output, sound)) return false;
  const int left = av_audio_fifo_size(sound.fifo.get());
  const bool short_frame_allowed =
      encoder.frame_size <= 1 || encoder.codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
  if (left > 0 && short_frame_allowed && !EncodeFromFifo(output, sound, left)) return false;
  return SendToEncoder(output, sound, nullptr);
}
