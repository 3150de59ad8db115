#include "engine/picture/video_output.h"

#include <algorithm>
#include <cmath>

#include "engine/job/codec_choices.h"
#include "engine/run/run_signals.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {

// Below a tenth of a frame the clocks agree; past these the output is a frame ahead or behind.
constexpr double kFineTimeBase = 0.001;
constexpr double kDropBelow = -1.1;
constexpr double kRepeatAbove = 1.1;
constexpr double kVariableRateDropAt = -0.6;
constexpr double kVariableRateJumpAbove = 0.6;

bool FitsEncoder(const AVFrame& picture, const AVCodecContext& encoder) {
  return picture.width == encoder.width && picture.height == encoder.height &&
         picture.format == encoder.pix_fmt;
}

AVFrame* PictureToEncode(PictureState& state, const AVCodecContext& encoder, AVFrame& picture,
                         EncoderFeed& feed) {
  if (!state.video_resample && FitsEncoder(picture, encoder)) return &picture;
  // The scaler follows the pictures as they come: a recording whose size changes part way
  // would otherwise be read with the wrong geometry.
  const auto format = static_cast<AVPixelFormat>(picture.format);
  if (!sws_isSupportedInput(format)) return nullptr;
  AVFrame* scaled = feed.ScaleTarget();
  if (!scaled) return nullptr;
  state.video_resample = true;
  state.scaler.reset(sws_getCachedContext(state.scaler.release(), picture.width, picture.height,
                                          format, encoder.width, encoder.height, encoder.pix_fmt,
                                          SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!state.scaler) return nullptr;
  state.scaler_source_height = picture.height;
  // The encoder may still hold the last scaled picture: then this one gets a buffer of its own.
  if (av_frame_make_writable(scaled) < 0) return nullptr;
  sws_scale(state.scaler.get(), picture.data, picture.linesize, 0, state.scaler_source_height,
            scaled->data, scaled->linesize);
  return scaled;
}

// A picture is repeated to fill a gap of at most this long. A longer step forward is the
// clock's jump, not a gap: it is taken out, as the sound's is, so that the two stay together.
constexpr double kLongestRepeat = 1.0;  // seconds
constexpr int64_t kLongestStep = static_cast<int64_t>(kLongestRepeat * AV_TIME_BASE);
// A picture behind the one before it, or after a jump, is out of order. A clean recording has
// none (a join's jump is taken out as the packets are read); after this many the picture's
// clock is not believed.
constexpr int kMostDisorderedPictures = 3;

int MostSends(const AVCodecContext& encoder) {
  const double frame_time = av_q2d(encoder.time_base);
  return frame_time > 0 ? std::max(1, static_cast<int>(kLongestRepeat / frame_time)) : 1;
}

// Follows the picture's clock from one picture to the next: a jump forward is taken out of the
// output's clock, and pictures out of order are counted. True once the clock is not believed.
bool FollowPictureClock(PictureState& state, int64_t source_time) {
  const int64_t last = state.last_picture_time;
  state.last_picture_time = source_time;
  if (last == AV_NOPTS_VALUE) return false;
  const int64_t step = source_time - last;
  if (step > kLongestStep) {
    state.time_origin += step - state.last_picture_step;
    ++state.disordered_pictures;
  } else if (step < 0) {
    ++state.disordered_pictures;
  } else if (step > 0) {
    state.last_picture_step = step;
  }
  return state.disordered_pictures >= kMostDisorderedPictures;
}

}  // namespace

int VideoSendCount(OutputStream& stream, double input_time, bool variable_frame_rate) {
  const double time_base = av_q2d(stream.encoder->time_base);
  if (time_base <= kFineTimeBase) {
    stream.next_frame_index = static_cast<int64_t>(std::floor(input_time / time_base));
    return 1;
  }
  const double frames_behind = input_time / time_base - stream.next_frame_index;
  if (frames_behind < kDropBelow) return 0;
  if (variable_frame_rate) {
    if (frames_behind <= kVariableRateDropAt) return 0;
    if (frames_behind > kVariableRateJumpAbove) {
      stream.next_frame_index = static_cast<int64_t>(std::floor(input_time / time_base));
    }
    return 1;
  }
  if (frames_behind > kRepeatAbove) return static_cast<int>(std::floor(frames_behind));
  return 1;
}

namespace {

// `source_time`: the time of the picture in the source, in microseconds.
void PreparePicture(const EncodingTarget& output, PictureState& state, AVFrame& picture,
                    int64_t source_time, EncoderFeed& feed) {
  OutputStream& stream = output.stream;
  // The output's clock starts with its first picture, which so plays at once: neither a
  // hole nor an early copy of it stands before it.
  if (state.time_origin == AV_NOPTS_VALUE) {
    state.time_origin = source_time;
    if (output.outcome.first_picture_time == JobOutcome::kNoTime) {
      output.outcome.first_picture_time = state.time_origin;
      output.status.first_picture_time = state.time_origin;
    }
  }
  const bool clock_damaged = FollowPictureClock(state, source_time);
  if (clock_damaged) output.outcome.picture_clock_damaged = true;
  const double input_time = static_cast<double>(source_time - state.time_origin) / AV_TIME_BASE;
  const bool variable_frame_rate = output.container.oformat->flags & AVFMT_VARIABLE_FPS;
  const int send_count = clock_damaged
                             ? 1
                             : std::min(VideoSendCount(stream, input_time, variable_frame_rate),
                                        MostSends(*stream.encoder));
  if (send_count == 0) return;
  const bool filter_scaled = state.picture_filter && state.picture_filter->ScalesToEncoder();
  AVFrame* frame =
      filter_scaled ? &picture : PictureToEncode(state, *stream.encoder, picture, feed);
  if (!frame) return;
  frame->interlaced_frame = picture.interlaced_frame;
  frame->top_field_first = state.field_order_wanted ? picture.top_field_first : 0;
  frame->quality = 0;
  frame->pict_type = AV_PICTURE_TYPE_NONE;
  // The frame indexes are given out here, so that what the encoder receives is decided in
  // one place whichever thread encodes.
  const int64_t first_index = stream.next_frame_index;
  stream.next_frame_index += send_count;
  feed.Send(*frame, send_count, first_index);
}

// Pictures out of the stream's deinterlacer or field scaler, each at its own time.
void PrepareFiltered(const EncodingTarget& output, PictureState& state, EncoderFeed& feed) {
  int64_t time = 0;
  while (AVFrame* picture = state.picture_filter->Pull(time)) {
    PreparePicture(output, state, *picture, time, feed);
  }
}

// Straight into the encoder, on the calling thread.
class DirectFeed final : public EncoderFeed {
 public:
  DirectFeed(const EncodingTarget& output, PictureState& state) : output_(output), state_(state) {}

  AVFrame* ScaleTarget() override {
    if (!state_.scaled_picture) state_.scaled_picture.reset(av_frame_alloc());
    if (!state_.scaled_picture) return nullptr;
    AVFrame* target = state_.scaled_picture.get();
    return EnsurePictureBuffers(*target, *output_.stream.encoder) ? target : nullptr;
  }
  void Send(AVFrame& frame, int count, int64_t first_index) override {
    SendPicture(output_, frame, count, first_index);
  }

 private:
  const EncodingTarget& output_;
  PictureState& state_;
};

class ReadingThreadPictures final : public PictureStage {
 public:
  ReadingThreadPictures(const EncodingTarget& output, PictureState& state)
      : output_(output), state_(state), feed_(output_, state) {}

  void Push(AVFrame& picture, int64_t source_time) override {
    PrepareDecoded(output_, state_, picture, source_time, feed_);
  }
  void Drain() override {
    PrepareHeldBack(output_, state_, feed_);
    DrainEncoder(output_);
  }
  void Cut() override {}
  int64_t frames_decided() const override { return output_.stream.next_frame_index; }

 private:
  const EncodingTarget output_;
  PictureState& state_;
  DirectFeed feed_;
};

}  // namespace

bool EnsurePictureBuffers(AVFrame& frame, const AVCodecContext& encoder) {
  if (frame.buf[0]) return true;
  frame.format = encoder.pix_fmt;
  frame.width = encoder.width;
  frame.height = encoder.height;
  return av_frame_get_buffer(&frame, 0) >= 0;
}

void PrepareDecoded(const EncodingTarget& output, PictureState& state, AVFrame& picture,
                    int64_t source_time, EncoderFeed& feed) {
  PictureFilter* filter = state.picture_filter.get();
  if (!filter) {
    PreparePicture(output, state, picture, source_time, feed);
    return;
  }
  // A picture the filter cannot take is lost, as one the encoder refuses is.
  if (filter->Push(picture, source_time)) PrepareFiltered(output, state, feed);
}

void PrepareHeldBack(const EncodingTarget& output, PictureState& state, EncoderFeed& feed) {
  if (!state.picture_filter) return;
  state.picture_filter->Finish();
  PrepareFiltered(output, state, feed);
}

void SendPicture(const EncodingTarget& output, AVFrame& frame, int count, int64_t first_index) {
  OutputStream& stream = output.stream;
  for (int sent = 0; sent < count; ++sent) {
    if (sent > 0 && ShouldStop(output.status)) return;
    frame.pts = first_index + sent;
    const int result = avcodec_send_frame(stream.encoder, &frame);
    if (result < 0 && result != AVERROR(EAGAIN)) return;  // the picture and its repeats are lost
    WriteEncodedPackets(output.writer, output.container, stream);
    ++stream.frame_number;
  }
}

void DrainEncoder(const EncodingTarget& output) {
  if (output.stream.frame_number == 0) return;
  if (avcodec_send_frame(output.stream.encoder, nullptr) < 0) return;
  WriteEncodedPackets(output.writer, output.container, output.stream);
}

void ReadyEncoderForClosing(OutputStream& stream) {
  AVCodecContext& encoder = *stream.encoder;
  if (stream.frame_number > 0 || !NeedsAPictureBeforeClosing(encoder)) return;
  const FramePtr blank(av_frame_alloc());
  if (!blank || !EnsurePictureBuffers(*blank, encoder)) return;
  const ptrdiff_t linesizes[4] = {blank->linesize[0], blank->linesize[1], blank->linesize[2],
                                  blank->linesize[3]};
  av_image_fill_black(blank->data, linesizes, encoder.pix_fmt, encoder.color_range, encoder.width,
                      encoder.height);
  blank->pts = 0;
  avcodec_send_frame(&encoder, blank.get());
}

PictureStagePtr PicturesOnReadingThread(const EncodingTarget& output, PictureState& state) {
  return PictureStagePtr(new ReadingThreadPictures(output, state));
}

void PictureStageFree::operator()(PictureStage* stage) const {
  delete stage;
}
