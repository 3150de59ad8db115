#include "engine/picture/picture_pipeline.h"

#include <memory>
#include <system_error>

#include "engine/run/run_signals.h"

namespace {

// Enough to let each stage go on while the next catches up, and no more: every decoded
// picture held here is a full-size picture in memory. Four of each kept the cores a little
// busier, at 7 MB more for a 1080p recording.
constexpr size_t kDecodedPictures = 2;
constexpr size_t kPreparedPictures = 2;

}  // namespace

// The preparing stage's way into the encoding stage: a picture is scaled straight into the
// next free entry of the ring, or the entry takes a reference to it.
class PicturePipeline::PreparedFeed final : public EncoderFeed {
 public:
  PreparedFeed(SlotRing<PreparedEntry>& ring, const AVCodecContext& encoder)
      : ring_(ring), encoder_(encoder) {}

  AVFrame* ScaleTarget() override {
    PreparedEntry& entry = Held();
    if (entry.borrowed) {
      av_frame_unref(entry.frame.get());
      entry.borrowed = false;
    }
    return EnsurePictureBuffers(*entry.frame, encoder_) ? entry.frame.get() : nullptr;
  }

  void Send(AVFrame& frame, int count, int64_t first_index) override {
    PreparedEntry& entry = Held();
    if (&frame != entry.frame.get()) {
      av_frame_unref(entry.frame.get());
      entry.borrowed = true;
      if (av_frame_ref(entry.frame.get(), &frame) < 0) return;  // the picture is lost
    }
    entry.send_count = count;
    entry.first_index = first_index;
    entry.last = false;
    Publish();
  }

  void End(Ending ending) {
    PreparedEntry& entry = Held();
    entry.last = true;
    entry.ending = ending;
    Publish();
  }

 private:
  PreparedEntry& Held() {
    if (!held_) held_ = &ring_.WaitForFree();
    return *held_;
  }
  void Publish() {
    held_ = nullptr;
    ring_.Publish();
  }

  SlotRing<PreparedEntry>& ring_;
  const AVCodecContext& encoder_;
  PreparedEntry* held_ = nullptr;  // taken from the ring, not yet published
};

PicturePipeline::PicturePipeline(const EncodingTarget& output, PictureState& state)
    : output_(output),
      stream_(output.stream),
      state_(state),
      decoded_(kDecodedPictures),
      prepared_(kPreparedPictures),
      frames_decided_(output.stream.next_frame_index) {}

PictureStagePtr PicturePipeline::Start(const EncodingTarget& output, PictureState& state) {
  std::unique_ptr<PicturePipeline> pipeline(new PicturePipeline(output, state));
  if (!pipeline->AllocateFrames()) return nullptr;
  try {
    pipeline->encoding_ = std::thread(&PicturePipeline::Encode, pipeline.get());
    pipeline->preparing_ = std::thread(&PicturePipeline::Prepare, pipeline.get());
  } catch (const std::system_error&) {
    return nullptr;  // what started is ended by the pipeline's release
  }
  return PictureStagePtr(pipeline.release());
}

PicturePipeline::~PicturePipeline() {
  Finish(kCut);
}

bool PicturePipeline::AllocateFrames() {
  for (DecodedEntry& entry : decoded_.entries()) {
    entry.picture.reset(av_frame_alloc());
    if (!entry.picture) return false;
  }
  for (PreparedEntry& entry : prepared_.entries()) {
    entry.frame.reset(av_frame_alloc());
    if (!entry.frame) return false;
  }
  return true;
}

void PicturePipeline::Push(AVFrame& picture, int64_t source_time) {
  DecodedEntry& entry = decoded_.WaitForFree();
  av_frame_move_ref(entry.picture.get(), &picture);
  entry.time = source_time;
  entry.last = false;
  decoded_.Publish();
}

void PicturePipeline::Finish(Ending ending) {
  if (finished_) return;
  finished_ = true;
  if (preparing_.joinable()) {
    DecodedEntry& entry = decoded_.WaitForFree();
    entry.last = true;
    entry.ending = ending;
    decoded_.Publish();
    preparing_.join();
  } else if (encoding_.joinable()) {
    PreparedFeed(prepared_, *stream_.encoder).End(kCut);
  }
  if (encoding_.joinable()) encoding_.join();
}

// A file that cannot be written any more, or a stop, ends the run: the stages let the rest
// go by.
bool PicturePipeline::Abandoned() const {
  return output_.writer.failed.load() || ShouldStop(output_.status);
}

void PicturePipeline::Prepare() {
  PreparedFeed feed(prepared_, *stream_.encoder);
  while (true) {
    DecodedEntry& entry = decoded_.WaitForFilled();
    if (entry.last) {
      const Ending ending = entry.ending;
      decoded_.Release();
      if (ending == kDrain && !Abandoned()) PrepareHeldBack(output_, state_, feed);
      frames_decided_.store(stream_.next_frame_index);
      feed.End(ending);
      return;
    }
    if (!Abandoned()) {
      PrepareDecoded(output_, state_, *entry.picture, entry.time, feed);
      frames_decided_.store(stream_.next_frame_index);
    }
    av_frame_unref(entry.picture.get());
    decoded_.Release();
  }
}

void PicturePipeline::Encode() {
  while (true) {
    PreparedEntry& entry = prepared_.WaitForFilled();
    if (entry.last) {
      const Ending ending = entry.ending;
      prepared_.Release();
      if (ending == kDrain && !Abandoned()) DrainEncoder(output_);
      return;
    }
    if (!Abandoned()) {
      SendPicture(output_, *entry.frame, entry.send_count, entry.first_index);
    }
    // The decoder's picture goes back to it at once; a scaled one keeps its buffers.
    if (entry.borrowed) av_frame_unref(entry.frame.get());
    prepared_.Release();
  }
}
