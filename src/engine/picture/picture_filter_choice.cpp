#include "engine/picture/picture_filter_choice.h"

extern "C" {
#include <libavutil/opt.h>
}

#include "engine/picture/decomber.h"
#include "engine/picture/deinterlacer.h"
#include "engine/picture/field_scaler.h"
#include "engine/picture/filter_chain.h"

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

// The picture rate the stream gives, as a frame rate.
// Pictures, not fields: a stream that counts fields gives twice the rate.
AVRational PicturesComeIn(const AVStream& source) {
  for (const AVRational given : {source.avg_frame_rate, source.r_frame_rate}) {
    if (given.num <= 0 || given.den <= 0) continue;
    return av_q2d(given) > 31.0 ? av_mul_q(given, {1, 2}) : given;
  }
  return {30000, 1001};
}

// A DVD's own picture: 720x576 at 25 fps or 720x480 at 29.97, in MPEG-2.
bool IsDvdPicture(const AVCodecContext& encoder) {
  if (encoder.codec_id != AV_CODEC_ID_MPEG2VIDEO || encoder.width != 720) return false;
  const AVRational rate = av_inv_q(encoder.time_base);
  return (encoder.height == 576 && av_cmp_q(rate, kPalRate) == 0) ||
         (encoder.height == 480 && av_cmp_q(rate, kNtscRate) == 0);
}

// The encoder is told the fields' order and codes the picture as two fields.
PictureFilterPtr KeepFields(AVFieldOrder order, AVCodecContext& encoder) {
  encoder.flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
  encoder.field_order = TopShownFirst(order) ? AV_FIELD_TT : AV_FIELD_BB;
  // x264 takes the field order from its own parameters when it writes the stream's first
  // pictures, before any frame could tell it otherwise.
  if (encoder.codec_id == AV_CODEC_ID_H264 && encoder.priv_data) {
    av_opt_set(encoder.priv_data, "x264-params", TopShownFirst(order) ? "tff=1" : "bff=1", 0);
  }
  return std::make_unique<FieldScaler>(encoder, TopShownFirst(order));
}

// Which field shows first: as the pictures showed it where the survey could tell, else as the
// stream says.
bool TopFirst(FirstField seen, AVFieldOrder flagged) {
  if (seen == FirstField::kTop) return true;
  if (seen == FirstField::kBottom) return false;
  return TopShownFirst(flagged);
}

// 3:2 pulldown undone: fieldmatch puts each picture's fields together again and marks those
// it could not match, which bwdif then deinterlaces. At 24 pictures a second decimate drops
// the fifth, repeated picture; at any faster rate the matched pictures keep the source's
// timing, as repeating the 24 on the output clock would show many a picture early. fieldmatch
// pairs each field with the one of the picture before or after: told the wrong field first, it
// pairs two pictures in five from two instants.
PictureFilterPtr UndoPulldown(const JobSettings& settings, const AVStream& source,
                              const AVCodecContext& encoder) {
  const bool top_first = TopFirst(settings.recording_first_field, source.codecpar->field_order);
  const char* parity = top_first ? "tff" : "bff";
  const AVRational pictures = PicturesComeIn(source);
  const bool to_24 = av_q2d(av_inv_q(encoder.time_base)) < 0.9 * av_q2d(pictures);
  const std::string chain = std::string("fieldmatch=order=") + parity +
                            ",bwdif=mode=send_frame:deint=interlaced:parity=" + parity +
                            (to_24 ? ",decimate" : "");
  return std::make_unique<ChainFilter>(chain, pictures);
}

// What an automatic choice makes of a recording whose pictures were looked at; null when
// they are interlaced, as the flags say.
PictureFilterPtr FilterForKind(const JobSettings& settings, const AVStream& source,
                               const AVCodecContext& encoder) {
  const bool top_first = TopShownFirst(source.codecpar->field_order);
  switch (settings.recording_kind) {
    case PictureKind::kProgressive:
      return std::make_unique<Decomber>(top_first, false);
    case PictureKind::kMixed:
      // Its interlaced parts move as smoothly as any interlaced recording's.
      return std::make_unique<Decomber>(
          top_first, settings.request.video.rate_choice == RateChoice::kOnePerField);
    case PictureKind::kPulldown:
      return UndoPulldown(settings, source, encoder);
    default:
      return nullptr;
  }
}

}  // namespace

PictureFilterPtr MakePictureFilter(const JobSettings& settings, const AVStream& source,
                                   AVCodecContext& encoder) {
  const AVFieldOrder order = source.codecpar->field_order;
  if (order == AV_FIELD_PROGRESSIVE) return nullptr;
  const bool interlaced = IsInterlacedOrder(order);
  const bool dvd_fields =
      interlaced && IsDvdPicture(encoder) && PicturesComeAt(source, av_inv_q(encoder.time_base));
  if (settings.request.video.deinterlace == DeinterlaceMode::kKeepInterlaced) {
    // Other codecs are not told of fields: the fields go on woven into one picture.
    const bool coded_as_fields = encoder.codec_id == AV_CODEC_ID_H264;
    return interlaced && coded_as_fields ? KeepFields(order, encoder) : nullptr;
  }
  if (dvd_fields) return KeepFields(order, encoder);
  if (settings.request.video.deinterlace == DeinterlaceMode::kAutomatic && interlaced) {
    if (PictureFilterPtr filter = FilterForKind(settings, source, encoder)) return filter;
  }
  const bool one_per_field =
      interlaced && settings.request.video.rate_choice == RateChoice::kOnePerField;
  return std::make_unique<Deinterlacer>(interlaced, one_per_field);
}
