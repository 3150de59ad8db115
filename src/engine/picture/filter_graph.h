#pragma once

// A libavfilter chain with one picture input and one picture output, made for the pictures of
// one source: pictures go in with Push and come out, filtered, with Pull.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/run/av_handles.h"

extern "C" {
#include <libavfilter/avfilter.h>
}

struct FilterGraphFree {
  void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
using FilterGraphPtr = std::unique_ptr<AVFilterGraph, FilterGraphFree>;

class PictureFilterGraph {
 public:
  // A chain such as "bwdif=mode=send_frame" for pictures shaped like `model`. Time stamps are
  // counted in microseconds. `rate`, when given, tells filters that count pictures (decimate)
  // how many come a second. Null when the libraries refuse the chain.
  static std::unique_ptr<PictureFilterGraph> Make(const AVFrame& model,
                                                  const std::string& description,
                                                  AVRational rate = {0, 1});

  // Hands in a picture (the graph takes a reference of its own) with its time.
  bool Push(const AVFrame& picture, int64_t time);
  // Ends the input, so that pictures the chain holds back come out.
  bool Finish();
  // The next filtered picture, or null; it stays valid until the next Pull. Its time stamp is
  // in microseconds, as the pictures' given times were.
  AVFrame* Pull();
  // Whether the graph was made for pictures of this size and pixel format.
  bool Takes(const AVFrame& picture) const;

 private:
  PictureFilterGraph() = default;

  FilterGraphPtr graph_;
  AVFilterContext* source_ = nullptr;  // owned by the graph
  AVFilterContext* sink_ = nullptr;    // owned by the graph
  FramePtr pushed_;
  FramePtr pulled_;
  int width_ = 0;
  int height_ = 0;
  int format_ = AV_PIX_FMT_NONE;
};
