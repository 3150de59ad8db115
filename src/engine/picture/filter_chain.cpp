/*
 * Feeds pictures through one libavfilter chain and replaces the chain when a picture's size or
 * format differs. Drain finishes the old chain and copies its remaining pictures into `drained_`,
 * and Pull hands those out before anything from the new chain.
 */
#include "engine/picture/filter_chain.h"

bool ChainFilter::Push(const AVFrame& picture, int64_t time) {
  if (chain_ && !chain_->Takes(picture) && !Drain()) return false;
  if (!chain_) chain_ = PictureFilterGraph::Make(picture, description_, rate_);
  return chain_ && chain_->Push(picture, time);
}

void ChainFilter::Finish() {
  // Should the end not reach the chain, only the pictures it holds back are lost.
  if (chain_) static_cast<void>(chain_->Finish());
}

AVFrame* ChainFilter::Pull(int64_t& time) {
  // `given_` owns the handed-out picture until the next Pull.
  if (!drained_.empty()) {
    given_ = std::move(drained_.front().picture);
    time = drained_.front().time;
    drained_.pop_front();
    return given_.get();
  }
  AVFrame* picture = chain_ ? chain_->Pull() : nullptr;
  if (picture) time = picture->pts;
  return picture;
}

bool ChainFilter::Drain() {
  std::unique_ptr<PictureFilterGraph> ended = std::move(chain_);
  // If the old chain cannot be finished, its held pictures are dropped and Push goes on with a new
  // chain.
  if (!ended->Finish()) return true;
  while (AVFrame* last = ended->Pull()) {
    TimedPicture kept{FramePtr(av_frame_alloc()), last->pts};
    if (!kept.picture || av_frame_ref(kept.picture.get(), last) < 0) return false;
    drained_.push_back(std::move(kept));
  }
  return true;
}
