#pragma once

// A picture filter made of one libavfilter chain, such as pulldown removal
// ("fieldmatch,bwdif,decimate"). A chain is made for one picture size: when the size changes
// part way, the pictures the old chain holds come out first and a new chain takes over.

#include <deque>
#include <memory>
#include <string>

#include "engine/picture/filter_graph.h"
#include "engine/picture/picture_filter.h"

class ChainFilter : public PictureFilter {
 public:
  // `rate`: the pictures' rate, for chains whose filters count pictures ({0, 1}: not told).
  ChainFilter(std::string description, AVRational rate)
      : description_(std::move(description)), rate_(rate) {}

  bool Push(const AVFrame& picture, int64_t time) override;
  void Finish() override;
  AVFrame* Pull(int64_t& time) override;

 private:
  struct TimedPicture {
    FramePtr picture;
    int64_t time = 0;
  };

  bool Drain();

  const std::string description_;
  const AVRational rate_;
  std::unique_ptr<PictureFilterGraph> chain_;
  std::deque<TimedPicture> drained_;
  FramePtr given_;
};
