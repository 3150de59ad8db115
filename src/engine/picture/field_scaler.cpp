#include "engine/picture/field_scaler.h"

namespace {

// One field of a picture: every other line from `field` (0 top, 1 bottom), so each plane
// starts one line lower for the bottom field and steps two lines at a time.
struct FieldPlanes {
  uint8_t* data[AV_NUM_DATA_POINTERS] = {};
  int linesize[AV_NUM_DATA_POINTERS] = {};
};

FieldPlanes Field(const AVFrame& picture, int field) {
  FieldPlanes planes;
  for (int plane = 0; plane < AV_NUM_DATA_POINTERS && picture.data[plane]; ++plane) {
    planes.data[plane] = picture.data[plane] + field * picture.linesize[plane];
    planes.linesize[plane] = 2 * picture.linesize[plane];
  }
  return planes;
}

}  // namespace

FieldScaler::FieldScaler(const AVCodecContext& encoder, bool top_first)
    : width_(encoder.width),
      height_(encoder.height),
      format_(encoder.pix_fmt),
      top_first_(top_first) {}

bool FieldScaler::EnsureScaled() {
  if (!scaled_) {
    scaled_.reset(av_frame_alloc());
    if (!scaled_) return false;
    scaled_->format = format_;
    scaled_->width = width_;
    scaled_->height = height_;
    if (av_frame_get_buffer(scaled_.get(), 0) < 0) return false;
  }
  // The encoder may still hold the last picture: then this one gets a buffer of its own.
  return av_frame_make_writable(scaled_.get()) >= 0;
}

bool FieldScaler::Push(const AVFrame& picture, int64_t time) {
  const auto format = static_cast<AVPixelFormat>(picture.format);
  if (!sws_isSupportedInput(format) || picture.height < 2 || !EnsureScaled()) return false;
  // Followed picture by picture, as the frame scaler is: a recording may change size.
  scaler_.reset(sws_getCachedContext(scaler_.release(), picture.width, picture.height / 2, format,
                                     width_, height_ / 2, format_, SWS_BICUBIC, nullptr, nullptr,
                                     nullptr));
  if (!scaler_) return false;
  for (int field = 0; field < 2; ++field) {
    const FieldPlanes from = Field(picture, field);
    const FieldPlanes to = Field(*scaled_, field);
    sws_scale(scaler_.get(), from.data, from.linesize, 0, picture.height / 2, to.data, to.linesize);
  }
  scaled_->interlaced_frame = 1;
  // The stream's order, as the encoder's header says: a DVD keeps one order throughout.
  scaled_->top_field_first = top_first_;
  scaled_->sample_aspect_ratio = picture.sample_aspect_ratio;
  time_ = time;
  ready_ = true;
  return true;
}

AVFrame* FieldScaler::Pull(int64_t& time) {
  if (!ready_) return nullptr;
  ready_ = false;
  time = time_;
  return scaled_.get();
}
