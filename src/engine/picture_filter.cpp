#include "engine/picture_filter.h"

#include "engine/deinterlacer.h"
#include "engine/field_scaler.h"

namespace {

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

// Whether an interlaced source's pictures come at `rate`. Its stream may give the picture rate
// or, as many camcorders' streams do, count fields and give twice it.
bool PicturesComeAt(const AVStream& source, AVRational rate) {
  const AVRational field_rate = av_mul_q(rate, {2, 1});
  for (const AVRational given : {source.r_frame_rate, source.avg_frame_rate}) {
    if (given.num > 0 && given.den > 0 &&
        (av_cmp_q(given, rate) == 0 || av_cmp_q(given, field_rate) == 0)) {
      return true;
    }
  }
  return false;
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
  if (interlaced && IsDvdPicture(encoder) && PicturesComeAt(source, av_inv_q(encoder.time_base))) {
    encoder.flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    encoder.field_order = TopShownFirst(order) ? AV_FIELD_TT : AV_FIELD_BB;
    return std::make_unique<FieldScaler>(encoder, TopShownFirst(order));
  }
  return std::make_unique<Deinterlacer>(interlaced);
}
