/*
 * Prepares a picture for the idet field check and reads idet's findings back. LumaView hands idet
 * a grey picture that shares the source's luma plane. The two readers turn idet's per-picture
 * metadata into a verdict with field order, and into a repeated-field flag.
 */
#include "engine/input/field_check.h"

#include <cstring>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

namespace {

// A picture without the entry yields a string that none of the compared values equals.
const char* Metadata(const AVFrame& checked, const char* key) {
  const AVDictionaryEntry* entry = av_dict_get(checked.metadata, key, nullptr, 0);
  return entry ? entry->value : "";
}

// Accepts only planar layouts whose first component sits alone in plane 0, one byte per pixel at 8
// bits; RGB, palette, hardware and Bayer formats are refused.
bool HasLumaPlane(const AVPixFmtDescriptor& format) {
  constexpr uint64_t kNotLuma =
      AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BAYER;
  return (format.flags & AV_PIX_FMT_FLAG_PLANAR) && !(format.flags & kNotLuma) &&
         format.comp[0].plane == 0 && format.comp[0].step == 1 && format.comp[0].depth == 8;
}

}  // namespace

FramePtr LumaView(const AVFrame& picture) {
  const AVPixFmtDescriptor* format =
      av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
  if (!format || !HasLumaPlane(*format)) return nullptr;
  FramePtr view(av_frame_alloc());
  // The new reference shares the source's buffers and keeps them alive, so the view's pixels are
  // the source's own.
  if (!view || av_frame_ref(view.get(), &picture) < 0) return nullptr;
  // The same pixels, read as a grey picture: nothing is copied.
  view->format = AV_PIX_FMT_GRAY8;
  // Clearing every plane after the first leaves a single-plane GRAY8 picture, so a filter reads
  // nothing past the luma plane.
  for (int plane = 1; plane < AV_NUM_DATA_POINTERS; ++plane) {
    view->data[plane] = nullptr;
    view->linesize[plane] = 0;
  }
  return view;
}

FieldVerdict ReadFieldVerdict(const AVFrame& checked) {
  const char* verdict = Metadata(checked, "lavfi.idet.single.current_frame");
  if (!std::strcmp(verdict, "tff")) return FieldVerdict::kTopFirst;
  if (!std::strcmp(verdict, "bff")) return FieldVerdict::kBottomFirst;
  if (!std::strcmp(verdict, "progressive")) return FieldVerdict::kMatch;
  return FieldVerdict::kUndetermined;
}

bool RepeatsAField(const AVFrame& checked) {
  const char* repeated = Metadata(checked, "lavfi.idet.repeated.current_frame");
  return *repeated && std::strcmp(repeated, "neither") != 0;
}
