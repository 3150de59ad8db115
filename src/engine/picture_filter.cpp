#include "engine/picture_filter.h"

#include <cstdlib>
#include <deque>
#include <string>

#include "engine/field_scaler.h"
#include "engine/filter_graph.h"

namespace {

// Pictures held for idet when neither the stream nor the decoder says how the fields lie:
// half a second of 25 fps, enough for idet's verdict to settle.
constexpr size_t kCheckedPictures = 12;
// At idet's own threshold (1.04) sharp, finely detailed progressive pictures already count as
// interlaced; twice as much combing between the fields as within them leaves no doubt.
constexpr char kFieldCheck[] = "idet=intl_thres=2";

// Frame rates of the DVD sizes; the source must have the same field rate.
constexpr AVRational kPalRate{25, 1};
constexpr AVRational kNtscRate{30000, 1001};

bool IsInterlacedOrder(AVFieldOrder order) {
  return order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB ||
         order == AV_FIELD_BT;
}

// TB: top coded first, bottom shown first; what counts for showing is the shown order.
bool TopShownFirst(AVFieldOrder order) {
  return order == AV_FIELD_TT || order == AV_FIELD_BT;
}

double MetadataCount(const AVFrame& picture, const char* key) {
  const AVDictionaryEntry* entry = av_dict_get(picture.metadata, key, nullptr, 0);
  return entry ? std::atof(entry->value) : 0.0;
}

struct TimedPicture {
  FramePtr picture;
  int64_t time = 0;
};

// Deinterlaces with bwdif, one picture per frame, where the decoder marks a picture
// interlaced. Where neither the stream nor the first pictures say anything about their fields,
// idet looks at the first pictures and its verdict holds for the whole source.
class Deinterlacer : public PictureFilter {
 public:
  explicit Deinterlacer(bool stream_interlaced) : stream_interlaced_(stream_interlaced) {}

  bool Push(const AVFrame& picture, int64_t time) override {
    if (verdict_ == Verdict::kUndecided) {
      if (picture.interlaced_frame || stream_interlaced_) {
        // The decoder's marks lead, picture by picture, and so does its field order.
        if (!Decide(Verdict::kDeinterlace, "parity=auto:deint=interlaced", picture) ||
            !ReleaseHeld()) {
          return false;
        }
      } else {
        if (!Hold(picture, time) || !CheckWithIdet(picture)) return false;
        if (held_.size() < kCheckedPictures) return true;
        return DecideFromIdet() && ReleaseHeld();  // this picture is among the held ones
      }
    }
    if (verdict_ == Verdict::kWhole) return Hold(picture, time);
    return bwdif_->Push(picture, time);
  }

  void Finish() override {
    if (verdict_ == Verdict::kUndecided && (!DecideFromIdet() || !ReleaseHeld())) {
      verdict_ = Verdict::kWhole;  // what idet could not judge goes on as it is
    }
    // Should the end not reach bwdif, only the last picture, which it holds back, is lost.
    if (verdict_ == Verdict::kDeinterlace) static_cast<void>(bwdif_->Finish());
  }

  AVFrame* Pull(int64_t& time) override {
    if (verdict_ == Verdict::kDeinterlace) {
      AVFrame* picture = bwdif_->Pull();
      if (picture) time = picture->pts;
      return picture;
    }
    if (verdict_ != Verdict::kWhole || held_.empty()) return nullptr;
    given_ = std::move(held_.front().picture);
    time = held_.front().time;
    held_.pop_front();
    return given_.get();
  }

 private:
  enum class Verdict { kUndecided, kWhole, kDeinterlace };

  bool Decide(Verdict verdict, const std::string& bwdif_options, const AVFrame& model) {
    verdict_ = verdict;
    if (verdict != Verdict::kDeinterlace) return true;
    bwdif_ = PictureFilterGraph::Make(model, "bwdif=mode=send_frame:" + bwdif_options);
    if (bwdif_) return true;
    verdict_ = Verdict::kWhole;  // without bwdif the pictures go on woven, as with the switch off
    return false;
  }

  bool Hold(const AVFrame& picture, int64_t time) {
    TimedPicture held{FramePtr(av_frame_alloc()), time};
    if (!held.picture || av_frame_ref(held.picture.get(), &picture) < 0) return false;
    held_.push_back(std::move(held));
    return true;
  }

  bool CheckWithIdet(const AVFrame& picture) {
    if (!idet_) idet_ = PictureFilterGraph::Make(picture, kFieldCheck);
    if (!idet_ || !idet_->Push(picture, 0)) return false;
    ReadIdetCounts();
    return true;
  }

  void ReadIdetCounts() {
    // The counts run on from picture to picture: the last picture out has them all.
    while (const AVFrame* checked = idet_->Pull()) {
      top_first_ = MetadataCount(*checked, "lavfi.idet.multiple.tff");
      bottom_first_ = MetadataCount(*checked, "lavfi.idet.multiple.bff");
      progressive_ = MetadataCount(*checked, "lavfi.idet.multiple.progressive");
      undetermined_ = MetadataCount(*checked, "lavfi.idet.multiple.undetermined");
    }
  }

  bool DecideFromIdet() {
    if (held_.empty()) return Decide(Verdict::kWhole, {}, {});
    if (idet_->Finish()) ReadIdetCounts();
    idet_.reset();
    // Deinterlacing a progressive source would only blur it: in doubt the pictures stay whole.
    if (top_first_ + bottom_first_ <= progressive_ + undetermined_) {
      return Decide(Verdict::kWhole, {}, {});
    }
    // The pictures carry no marks, so every one is deinterlaced in the order idet saw.
    const char* parity = top_first_ >= bottom_first_ ? "parity=tff" : "parity=bff";
    return Decide(Verdict::kDeinterlace, std::string(parity) + ":deint=all",
                  *held_.front().picture);
  }

  // Pictures held while undecided go first; kept pictures stay held until pulled.
  bool ReleaseHeld() {
    if (verdict_ != Verdict::kDeinterlace) return true;
    for (TimedPicture& held : held_) {
      if (!bwdif_->Push(*held.picture, held.time)) return false;
    }
    held_.clear();
    return true;
  }

  const bool stream_interlaced_;
  Verdict verdict_ = Verdict::kUndecided;
  std::unique_ptr<PictureFilterGraph> bwdif_;
  std::unique_ptr<PictureFilterGraph> idet_;
  double top_first_ = 0;
  double bottom_first_ = 0;
  double progressive_ = 0;
  double undetermined_ = 0;
  std::deque<TimedPicture> held_;
  FramePtr given_;
};

AVRational SourceFrameRate(const AVStream& source) {
  return source.avg_frame_rate.num > 0 && source.avg_frame_rate.den > 0 ? source.avg_frame_rate
                                                                        : source.r_frame_rate;
}

// A DVD's own picture: 720x576 at 25 fps or 720x480 at 29.97, in MPEG-2.
bool IsDvdPicture(const AVCodecContext& encoder) {
  if (encoder.codec_id != AV_CODEC_ID_MPEG2VIDEO || encoder.width != 720) return false;
  const AVRational rate = av_inv_q(encoder.time_base);
  return (encoder.height == 576 && av_cmp_q(rate, kPalRate) == 0) ||
         (encoder.height == 480 && av_cmp_q(rate, kNtscRate) == 0);
}

}  // namespace

PictureFilterPtr MakePictureFilter(bool deinterlace, const AVStream& source,
                                   AVCodecContext& encoder) {
  const AVFieldOrder order = source.codecpar->field_order;
  if (!deinterlace || order == AV_FIELD_PROGRESSIVE) return nullptr;
  const bool interlaced = IsInterlacedOrder(order);
  if (interlaced && IsDvdPicture(encoder) &&
      av_cmp_q(SourceFrameRate(source), av_inv_q(encoder.time_base)) == 0) {
    encoder.flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    encoder.field_order = TopShownFirst(order) ? AV_FIELD_TT : AV_FIELD_BB;
    return std::make_unique<FieldScaler>(encoder, TopShownFirst(order));
  }
  return std::make_unique<Deinterlacer>(interlaced);
}
