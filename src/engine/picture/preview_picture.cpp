#include "engine/picture/preview_picture.h"

#include "preview/preview_overlay.h"

namespace {

constexpr int32_t kPicturesPerPreview = 10;

// Converts the picture into the overlay's planes with `scaler`, kept from the last picture
// when it has the same size and format. The picture's own size and format are taken, not the
// decoder's, since only they describe the planes at hand.
bool ConvertPicture(const AVFrame& picture, const OverlayPlanes& planes, ScalerPtr& scaler) {
  const AVPixelFormat format = static_cast<AVPixelFormat>(picture.format);
  // The scaler asserts, ending the program, on a format it has never heard of.
  if (!sws_isSupportedInput(format)) return false;
  scaler.reset(sws_getCachedContext(scaler.release(), picture.width, picture.height, format,
                                    planes.width, planes.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                    nullptr, nullptr, nullptr));
  if (!scaler) return false;
  sws_scale(scaler.get(), picture.data, picture.linesize, 0, picture.height, planes.data,
            planes.line_size);
  return true;
}

}  // namespace

void PreviewPicture(PicturePreview& preview, bool enabled, const AVCodecContext& decoder,
                    const AVFrame& picture, bool decode_failed) {
  preview.countdown -= 1;
  if (!enabled || decode_failed || preview.countdown > 0) return;
  preview.countdown = kPicturesPerPreview;

  OverlayPlanes planes;
  if (!LockPreviewOverlay(preview.surface, preview.overlay, picture.width, picture.height,
                          planes)) {
    return;
  }
  // Without a conversion the overlay holds nothing worth showing.
  if (!ConvertPicture(picture, planes, preview.scaler)) {
    preview.overlay.reset();
    return;
  }
  const AVRational sample_aspect = decoder.sample_aspect_ratio;
  ShowPreviewOverlay(*preview.surface, *preview.overlay,
                     {picture.width, picture.height, sample_aspect.num, sample_aspect.den});
}
