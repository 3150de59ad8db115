#include "engine/picture/deinterlacer.h"

#include <cstdlib>

namespace {

// Pictures held for idet when neither the stream nor the decoder says how the fields lie:
// half a second of 25 fps, enough for idet's verdict to settle.
constexpr size_t kCheckedPictures = 12;
// At idet's own threshold (1.04) sharp, finely detailed progressive pictures already count as
// interlaced; twice as much combing between the fields as within them leaves no doubt.
constexpr char kFieldCheck[] = "idet=intl_thres=2";
// Marked pictures: each is deinterlaced or not, in its field order, as its marks say.
constexpr char kByMarks[] = "parity=auto:deint=interlaced";

double MetadataCount(const AVFrame& picture, const char* key) {
  const AVDictionaryEntry* entry = av_dict_get(picture.metadata, key, nullptr, 0);
  return entry ? std::atof(entry->value) : 0.0;
}

}  // namespace

bool Deinterlacer::Push(const AVFrame& picture, int64_t time) {
  if (verdict_ == Verdict::kUndecided) {
    if (picture.interlaced_frame || stream_interlaced_) {
      if (!Decide(Verdict::kDeinterlace, kByMarks, &picture) || !ReleaseHeld()) return false;
    } else if (idet_ && !idet_->Takes(picture)) {
      // idet is made for one picture size: what it saw so far decides.
      if (!DecideFromIdet() || !ReleaseHeld()) return false;
    } else {
      if (!Keep(held_, picture, time) || !CheckWithIdet(picture)) return false;
      if (held_.size() < kCheckedPictures) return true;
      return DecideFromIdet() && ReleaseHeld();  // this picture is among the held ones
    }
  }
  if (verdict_ == Verdict::kWhole) return Keep(held_, picture, time);
  return Deinterlace(picture, time);
}

void Deinterlacer::Finish() {
  if (verdict_ == Verdict::kUndecided && (!DecideFromIdet() || !ReleaseHeld())) {
    verdict_ = Verdict::kWhole;  // what could not be judged goes on as it is
  }
  // Should the end not reach bwdif, only the last picture, which it holds back, is lost.
  if (verdict_ == Verdict::kDeinterlace) static_cast<void>(bwdif_->Finish());
}

AVFrame* Deinterlacer::Pull(int64_t& time) {
  if (!drained_.empty()) return GiveFront(drained_, time);
  if (verdict_ == Verdict::kWhole) return GiveFront(held_, time);
  if (verdict_ != Verdict::kDeinterlace) return nullptr;
  AVFrame* picture = bwdif_->Pull();
  if (picture) time = picture->pts;
  return picture;
}

bool Deinterlacer::Decide(Verdict verdict, const std::string& bwdif_options, const AVFrame* model) {
  verdict_ = verdict;
  if (verdict != Verdict::kDeinterlace) return true;
  bwdif_options_ =
      std::string(one_per_field_ ? "bwdif=mode=send_field:" : "bwdif=mode=send_frame:") +
      bwdif_options;
  bwdif_ = PictureFilterGraph::Make(*model, bwdif_options_);
  if (bwdif_) return true;
  verdict_ = Verdict::kWhole;  // without bwdif the pictures go on woven, as with the switch off
  return false;
}

bool Deinterlacer::DecideFromIdet() {
  if (held_.empty() || !idet_) return Decide(Verdict::kWhole, {}, nullptr);
  if (idet_->Finish()) ReadIdetCounts();
  idet_.reset();
  // Deinterlacing a progressive source would only blur it: in doubt the pictures stay whole.
  if (top_first_ + bottom_first_ <= progressive_ + undetermined_) {
    return Decide(Verdict::kWhole, {}, nullptr);
  }
  // The pictures carry no marks, so every one is deinterlaced in the order idet saw.
  const char* parity = top_first_ >= bottom_first_ ? "parity=tff" : "parity=bff";
  return Decide(Verdict::kDeinterlace, std::string(parity) + ":deint=all",
                held_.front().picture.get());
}

bool Deinterlacer::CheckWithIdet(const AVFrame& picture) {
  if (!idet_) idet_ = PictureFilterGraph::Make(picture, kFieldCheck);
  if (!idet_ || !idet_->Push(picture, 0)) return false;
  ReadIdetCounts();
  return true;
}

void Deinterlacer::ReadIdetCounts() {
  // The counts run on from picture to picture: the last picture out has them all.
  while (const AVFrame* checked = idet_->Pull()) {
    top_first_ = MetadataCount(*checked, "lavfi.idet.multiple.tff");
    bottom_first_ = MetadataCount(*checked, "lavfi.idet.multiple.bff");
    progressive_ = MetadataCount(*checked, "lavfi.idet.multiple.progressive");
    undetermined_ = MetadataCount(*checked, "lavfi.idet.multiple.undetermined");
  }
}

// Pictures held while undecided go first; whole pictures stay held until pulled.
bool Deinterlacer::ReleaseHeld() {
  if (verdict_ != Verdict::kDeinterlace) return true;
  for (TimedPicture& held : held_) {
    if (!Deinterlace(*held.picture, held.time)) return false;
  }
  held_.clear();
  return true;
}

bool Deinterlacer::Deinterlace(const AVFrame& picture, int64_t time) {
  if (!bwdif_->Takes(picture)) {
    // A graph is made for one picture size: the pictures the old one holds come out first.
    if (bwdif_->Finish()) {
      while (AVFrame* last = bwdif_->Pull()) {
        if (!Keep(drained_, *last, last->pts)) return false;
      }
    }
    bwdif_ = PictureFilterGraph::Make(picture, bwdif_options_);
    if (!bwdif_) {
      verdict_ = Verdict::kWhole;
      return false;
    }
  }
  return bwdif_->Push(picture, time);
}

bool Deinterlacer::Keep(std::deque<TimedPicture>& queue, const AVFrame& picture, int64_t time) {
  TimedPicture kept{FramePtr(av_frame_alloc()), time};
  if (!kept.picture || av_frame_ref(kept.picture.get(), &picture) < 0) return false;
  queue.push_back(std::move(kept));
  return true;
}

AVFrame* Deinterlacer::GiveFront(std::deque<TimedPicture>& queue, int64_t& time) {
  if (queue.empty()) return nullptr;
  given_ = std::move(queue.front().picture);
  time = queue.front().time;
  queue.pop_front();
  return given_.get();
}
