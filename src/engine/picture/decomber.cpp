#include "engine/picture/decomber.h"

#include "engine/input/field_check.h"

namespace {

std::string Rebuilding(bool top_first, bool one_per_field) {
  // deint=interlaced: bwdif passes the pictures not marked interlaced on as they are.
  return std::string(one_per_field ? "bwdif=mode=send_field" : "bwdif=mode=send_frame") +
         ":deint=interlaced:parity=" + (top_first ? "tff" : "bff");
}

}  // namespace

Decomber::Decomber(bool top_first, bool one_per_field)
    : top_first_(top_first),
      field_check_(std::string(kFieldCheck), {0, 1}),
      rebuild_(Rebuilding(top_first, one_per_field), {0, 1}) {}

bool Decomber::Push(const AVFrame& picture, int64_t time) {
  TimedPicture judged{FramePtr(av_frame_alloc()), time};
  if (!judged.picture || av_frame_ref(judged.picture.get(), &picture) < 0) return false;
  judged_.push_back(std::move(judged));
  const FramePtr luma = LumaView(picture);
  return field_check_.Push(luma ? *luma : picture, time) && PassChecked();
}

void Decomber::Finish() {
  field_check_.Finish();
  static_cast<void>(PassChecked());
  rebuild_.Finish();
}

// idet gives out one verdict for each picture, in their order.
bool Decomber::PassChecked() {
  int64_t time = 0;
  while (const AVFrame* checked = field_check_.Pull(time)) {
    if (judged_.empty()) return false;
    AVFrame& whole = *judged_.front().picture;
    // Only fields idet finds alike are left woven: where it cannot tell (little detail or
    // motion in the part it looks at) bwdif costs a still picture little, and spares a moving
    // one its combs.
    whole.interlaced_frame = ReadFieldVerdict(*checked) != FieldVerdict::kMatch;
    whole.top_field_first = top_first_;
    const bool passed = rebuild_.Push(whole, judged_.front().time);
    judged_.pop_front();
    if (!passed) return false;
  }
  return true;
}
