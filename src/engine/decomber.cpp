#include "engine/decomber.h"

#include <cstring>

namespace {

// idet's own threshold (1.04) takes sharp progressive pictures for interlaced ones; twice as
// much combing between the fields as within them leaves no doubt.
constexpr char kFieldCheck[] = "idet=intl_thres=2";

// idet's verdict on this picture alone: its smoothed verdict would let a lone combed picture
// through, and would blur the first whole pictures after an interlaced part.
bool FieldsDiffer(const AVFrame& checked) {
  const AVDictionaryEntry* single =
      av_dict_get(checked.metadata, "lavfi.idet.single.current_frame", nullptr, 0);
  return single && (!std::strcmp(single->value, "tff") || !std::strcmp(single->value, "bff"));
}

std::string Rebuilding(bool top_first) {
  // deint=interlaced: bwdif passes the pictures not marked interlaced on as they are.
  return std::string("bwdif=mode=send_frame:deint=interlaced:parity=") +
         (top_first ? "tff" : "bff");
}

}  // namespace

Decomber::Decomber(bool top_first)
    : top_first_(top_first),
      field_check_(kFieldCheck, {0, 1}),
      rebuild_(Rebuilding(top_first), {0, 1}) {}

bool Decomber::Push(const AVFrame& picture, int64_t time) {
  return field_check_.Push(picture, time) && PassChecked();
}

void Decomber::Finish() {
  field_check_.Finish();
  static_cast<void>(PassChecked());
  rebuild_.Finish();
}

bool Decomber::PassChecked() {
  int64_t time = 0;
  while (AVFrame* checked = field_check_.Pull(time)) {
    checked->interlaced_frame = FieldsDiffer(*checked);
    checked->top_field_first = top_first_;
    av_dict_free(&checked->metadata);
    if (!rebuild_.Push(*checked, time)) return false;
  }
  return true;
}
