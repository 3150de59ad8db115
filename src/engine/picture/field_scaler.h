#pragma once

// Scales an interlaced picture field by field, so that the two instants a camcorder took stay
// apart for an interlaced encoder: each field is scaled on its own into the matching field of
// the output picture.

#include "engine/picture/picture_filter.h"

class FieldScaler : public PictureFilter {
 public:
  // To the encoder's size and pixel format, in the source stream's field order.
  FieldScaler(const AVCodecContext& encoder, bool top_first);

  bool Push(const AVFrame& picture, int64_t time) override;
  void Finish() override {}
  AVFrame* Pull(int64_t& time) override;
  bool ScalesToEncoder() const override { return true; }

 private:
  bool EnsureScaled();

  const int width_;
  const int height_;
  const AVPixelFormat format_;
  const bool top_first_;
  ScalerPtr scaler_;
  FramePtr scaled_;
  bool ready_ = false;
  int64_t time_ = 0;
};
