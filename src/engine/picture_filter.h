#pragma once

// What happens to an interlaced source's two fields on the way to the encoder. A progressive
// output gets one whole picture per frame, rebuilt from both fields by libavfilter's bwdif; a
// DVD at the source's own field rate keeps the fields apart, scales each on its own and is
// encoded interlaced. A progressive source gets no filter at all.

#include <cstdint>
#include <memory>

#include "engine/av_handles.h"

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

// Chooses the treatment of a video source for one encoder and, for an interlaced DVD, sets the
// encoder up for interlaced pictures (before it is opened). Null when the pictures go on as they
// are: deinterlacing switched off, or a source whose stream says it is progressive.
PictureFilterPtr MakePictureFilter(bool deinterlace, const AVStream& source,
                                   AVCodecContext& encoder);
