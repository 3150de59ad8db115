#pragma once

// Shows every tenth decoded picture on the preview surface while the preview is on, fitted
// to the surface with its display aspect kept and centred.

#include <cstdint>

#include "engine/run/av_handles.h"
#include "preview/preview_overlay.h"

struct PreviewSurface;

// The preview of one engine; it lasts from job to job, so a preview started in one job keeps
// its beat in the next.
struct PicturePreview {
  PreviewSurface* surface = nullptr;  // may be null: no preview
  // Decoded pictures still to come before the next one is previewed.
  int32_t countdown = 10;
  // The last previewed picture, kept and drawn over by the next one of its size; the surface
  // must outlive it. The scaler that fills it is kept alike.
  PreviewOverlayPtr overlay;
  ScalerPtr scaler;
};

// Called for every picture a video decoder gives out; `decode_failed` when the decoding call
// that gave it failed; `enabled` while the preview is on. The count of pictures runs on
// whether or not it is.
void PreviewPicture(PicturePreview& preview, bool enabled, const AVCodecContext& decoder,
                    const AVFrame& picture, bool decode_failed);
