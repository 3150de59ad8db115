#include "preview/preview_overlay.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "preview/preview_surface.h"

namespace {

// Far beyond any surface, and still exact as a float and an int.
constexpr float kLongestLength = 1 << 30;

// Rounds a length down to whole pixels and clears its bit of value 2 (not of 1), as the
// preview's rectangles are sized: at most two pixels short of the fit, never past it, so the
// picture always stays inside the surface.
int PreviewLength(float length) {
  return static_cast<int>(std::floor(std::min(length, kLongestLength))) & ~2;
}

// The width over the height of the picture as shown. Every step, here and in FitPreview, is
// rounded to single precision, which decides the last pixel: 16:9 as a float is a hair above
// 16:9, and 320 divided by it is 179.999998, which only a single-precision quotient makes 180.
float DisplayAspect(const PictureShape& picture) {
  const float width = static_cast<float>(picture.width);
  const float height = static_cast<float>(picture.height);
  if (picture.sample_aspect_num != 0 && picture.sample_aspect_den != 0) {
    const float sample_aspect = static_cast<float>(picture.sample_aspect_num) /
                                static_cast<float>(picture.sample_aspect_den);
    const float aspect = sample_aspect * width / height;
    if (aspect > 0.0f && std::isfinite(aspect)) return aspect;
  }
  return width / height;
}

int EvenUp(int length) {
  return length + (length & 1);
}

}  // namespace

PreviewRect FitPreview(int surface_width, int surface_height, const PictureShape& picture) {
  if (surface_width <= 0 || surface_height <= 0 || picture.width <= 0 || picture.height <= 0) {
    return {};
  }
  const float aspect = DisplayAspect(picture);
  int h = surface_height;
  int w = PreviewLength(static_cast<float>(h) * aspect);
  if (w > surface_width) {
    w = surface_width;
    h = PreviewLength(static_cast<float>(w) / aspect);
  }
  return {(surface_width - w) / 2, (surface_height - h) / 2, w, h};
}

void PreviewOverlayFree::operator()(SDL_Overlay* overlay) const {
  std::lock_guard guard(surface->lock);
  SDL_FreeYUVOverlay(overlay);
}

bool LockPreviewOverlay(PreviewSurface* surface, PreviewOverlayPtr& overlay, int width, int height,
                        OverlayPlanes& planes) {
  planes.width = EvenUp(width);
  planes.height = EvenUp(height);
  const bool drawable = surface != nullptr && width > 0 && height > 0;
  const bool fits = overlay && overlay.get_deleter().surface == surface &&
                    overlay->w == planes.width && overlay->h == planes.height;
  // Freed before the lock is taken: the overlay's deleter takes it too.
  if (!drawable || !fits) overlay.reset();
  if (!drawable) return false;
  std::lock_guard guard(surface->lock);
  if (surface->screen == nullptr) {
    if (overlay) SDL_FreeYUVOverlay(overlay.release());
    return false;
  }
  if (!overlay) {
    SDL_Overlay* made =
        SDL_CreateYUVOverlay(planes.width, planes.height, SDL_YV12_OVERLAY, surface->screen);
    if (made == nullptr) return false;
    overlay = PreviewOverlayPtr(made, PreviewOverlayFree{surface});
  }
  if (SDL_LockYUVOverlay(overlay.get()) < 0) {
    SDL_FreeYUVOverlay(overlay.release());
    return false;
  }
  // YV12 keeps V before U.
  planes.data[0] = overlay->pixels[0];
  planes.data[1] = overlay->pixels[2];
  planes.data[2] = overlay->pixels[1];
  planes.line_size[0] = overlay->pitches[0];
  planes.line_size[1] = overlay->pitches[2];
  planes.line_size[2] = overlay->pitches[1];
  return true;
}

void ShowPreviewOverlay(PreviewSurface& surface, SDL_Overlay& overlay,
                        const PictureShape& picture) {
  std::lock_guard guard(surface.lock);
  SDL_UnlockYUVOverlay(&overlay);
  if (surface.screen == nullptr) return;
  const PreviewRect area = FitPreview(surface.screen->w, surface.screen->h, picture);
  SDL_Rect target{static_cast<Sint16>(area.x), static_cast<Sint16>(area.y),
                  static_cast<Uint16>(area.w), static_cast<Uint16>(area.h)};
  SDL_DisplayYUVOverlay(&overlay, &target);
  // Nothing reads SDL's events; taking one per picture keeps its queue from filling up.
  SDL_Event ignored;
  SDL_PollEvent(&ignored);
}
