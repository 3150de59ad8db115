#pragma once

// For recordings of whole pictures in an interlaced stream: each picture whose fields show
// one instant goes on untouched, as it was shot; only a picture whose fields do not match
// (an edit, a camera switching modes, an interlaced part of a joined recording) is
// deinterlaced, alone, by bwdif. libavfilter's idet judges each picture by itself.

#include "engine/filter_chain.h"

class Decomber : public PictureFilter {
 public:
  explicit Decomber(bool top_first);

  bool Push(const AVFrame& picture, int64_t time) override;
  void Finish() override;
  AVFrame* Pull(int64_t& time) override { return rebuild_.Pull(time); }

 private:
  bool PassChecked();

  const bool top_first_;
  ChainFilter field_check_;
  ChainFilter rebuild_;
};
