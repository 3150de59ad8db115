#pragma once

// The picture pass on several threads. The reading thread decodes (the decoder has threads of
// its own); a preparing stage deinterlaces, times and scales the pictures; an encoding stage
// encodes them and writes the packets. Small rings of reused frames join the stages, so a
// picture costs no allocation beyond the libraries', and the encoder receives exactly what
// it would receive on one thread: the output is the same, byte for byte.

#include <atomic>
#include <cstdint>
#include <thread>

#include "engine/picture/slot_ring.h"
#include "engine/picture/video_output.h"

class PicturePipeline final : public PictureStage {
 public:
  // The pipeline for the one stream of `output`, its threads running; null when a thread or
  // a frame could not be had (the pictures then stay on the reading thread).
  static PictureStagePtr Start(const EncodingTarget& output, PictureState& state);
  ~PicturePipeline() override;

  // Takes over the decoded picture's data; waits while the stages are busy with earlier ones.
  void Push(AVFrame& picture, int64_t source_time) override;
  // Both wait for every picture pushed to be written and end the threads.
  void Drain() override { Finish(kDrain); }
  void Cut() override { Finish(kCut); }
  int64_t frames_decided() const override { return frames_decided_.load(); }

 private:
  enum Ending {
    kDrain,  // the filter's and the encoder's held-back pictures are let out
    kCut,    // what was pushed is encoded; nothing held back comes out
  };

  struct DecodedEntry {
    FramePtr picture;
    int64_t time = 0;
    bool last = false;
    Ending ending = kCut;
  };
  struct PreparedEntry {
    FramePtr frame;         // a scaled picture with buffers of its own, or a reference
    bool borrowed = false;  // `frame` refers to a decoded or filtered picture
    int send_count = 0;
    int64_t first_index = 0;
    bool last = false;
    Ending ending = kCut;
  };
  class PreparedFeed;

  PicturePipeline(const EncodingTarget& output, PictureState& state);
  // Later calls do nothing.
  void Finish(Ending ending);
  bool AllocateFrames();
  bool Abandoned() const;
  void Prepare();
  void Encode();

  const EncodingTarget output_;
  OutputStream& stream_;
  PictureState& state_;  // used by the preparing stage alone
  SlotRing<DecodedEntry> decoded_;
  SlotRing<PreparedEntry> prepared_;
  std::atomic<int64_t> frames_decided_{0};
  std::thread preparing_;
  std::thread encoding_;
  bool finished_ = false;
};
