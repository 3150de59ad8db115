#pragma once

// Deinterlacing for progressive outputs: libavfilter's bwdif rebuilds one whole picture per
// frame, at the frame rate, from the picture's two fields in their order.

#include <deque>
#include <memory>
#include <string>

#include "engine/picture/filter_graph.h"
#include "engine/picture/picture_filter.h"

// Deinterlaces where the decoder marks a picture interlaced, in the field order it gives. When
// neither the stream nor the first pictures say how the fields lie, libavfilter's idet judges
// the first pictures, and its verdict holds for the whole source: pictures it finds whole go on
// exactly as they came.
class Deinterlacer : public PictureFilter {
 public:
  // `stream_interlaced`: the source stream names a field order. `one_per_field`: a picture
  // for each field, at twice the rate, rather than one for each frame.
  explicit Deinterlacer(bool stream_interlaced, bool one_per_field = false)
      : stream_interlaced_(stream_interlaced), one_per_field_(one_per_field) {}

  bool Push(const AVFrame& picture, int64_t time) override;
  void Finish() override;
  AVFrame* Pull(int64_t& time) override;

 private:
  enum class Verdict { kUndecided, kWhole, kDeinterlace };

  struct TimedPicture {
    FramePtr picture;
    int64_t time = 0;
  };

  bool Decide(Verdict verdict, const std::string& bwdif_options, const AVFrame* model);
  bool DecideFromIdet();
  bool CheckWithIdet(const AVFrame& picture);
  void ReadIdetCounts();
  bool ReleaseHeld();
  bool Deinterlace(const AVFrame& picture, int64_t time);
  static bool Keep(std::deque<TimedPicture>& queue, const AVFrame& picture, int64_t time);
  AVFrame* GiveFront(std::deque<TimedPicture>& queue, int64_t& time);

  const bool stream_interlaced_;
  const bool one_per_field_;
  Verdict verdict_ = Verdict::kUndecided;
  std::string bwdif_options_;
  std::unique_ptr<PictureFilterGraph> bwdif_;
  std::unique_ptr<PictureFilterGraph> idet_;
  double top_first_ = 0;
  double bottom_first_ = 0;
  double progressive_ = 0;
  double undetermined_ = 0;
  // Pictures waiting for the verdict, then whole pictures waiting to be pulled.
  std::deque<TimedPicture> held_;
  // What bwdif gave out when the picture size changed under it, waiting to be pulled.
  std::deque<TimedPicture> drained_;
  FramePtr given_;
};
