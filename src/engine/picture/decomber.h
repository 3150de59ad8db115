#pragma once

// For recordings of whole pictures in an interlaced stream: each picture whose fields show
// one instant goes on untouched, as it was shot; only a picture whose fields are not found to
// match (an edit, a camera switching modes, an interlaced part of a joined recording) is
// deinterlaced, alone, by bwdif. libavfilter's idet judges each picture by itself.

#include <deque>

#include "engine/picture/filter_chain.h"

class Decomber : public PictureFilter {
 public:
  // `one_per_field`: an interlaced picture gives a picture for each field, at twice the rate;
  // a whole one stays one picture, which the frame clock shows twice.
  Decomber(bool top_first, bool one_per_field);

  bool Push(const AVFrame& picture, int64_t time) override;
  void Finish() override;
  AVFrame* Pull(int64_t& time) override { return rebuild_.Pull(time); }

 private:
  struct TimedPicture {
    FramePtr picture;
    int64_t time = 0;
  };

  bool PassChecked();

  const bool top_first_;
  ChainFilter field_check_;
  ChainFilter rebuild_;
  // The whole pictures idet is judging (it sees only a part of each), in their order.
  std::deque<TimedPicture> judged_;
};
