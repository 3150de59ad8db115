#pragma once

// What every treatment of an interlaced source's fields offers the picture stage: decoded
// pictures in, pictures for the encoder out (picture_filter_choice.h chooses the treatment).

#include <cstdint>
#include <memory>

#include "engine/run/av_handles.h"

class PictureFilter {
 public:
  virtual ~PictureFilter() = default;

  // Takes a decoded picture and the time it shows at, in microseconds. False when the
  // libraries failed; the picture is then lost.
  virtual bool Push(const AVFrame& picture, int64_t time) = 0;
  // No more pictures come: those held back are let out.
  virtual void Finish() = 0;
  // The next picture for the encoder side, or null when none is ready. The picture stays the
  // filter's until the next call; its time goes to `time`.
  virtual AVFrame* Pull(int64_t& time) = 0;
  // The pictures already have the encoder's size and pixel format: no scaler after this.
  virtual bool ScalesToEncoder() const { return false; }
};

using PictureFilterPtr = std::unique_ptr<PictureFilter>;
