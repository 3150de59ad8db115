#pragma once

// Drawing one picture on the preview surface: where it goes, fitted and centred, and the SDL
// YUV overlay that carries it there. The caller fills the overlay's planes between
// LockPreviewOverlay and ShowPreviewOverlay.

#include <cstdint>
#include <memory>

struct SDL_Overlay;
struct PreviewSurface;

// Where a picture is drawn on the surface, in surface pixels.
struct PreviewRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const PreviewRect&) const = default;
};

// A picture's size in pixels and the shape of its pixels, width over height; 0:1 when the
// shape is not known.
struct PictureShape {
  int width = 0;
  int height = 0;
  int sample_aspect_num = 0;
  int sample_aspect_den = 1;
};

// Fits the picture into the surface with its display aspect kept: as tall as the surface
// unless that makes it wider, then as wide; centred. A sample aspect that is zero, negative or
// has a zero denominator counts as square pixels. Gives an empty rectangle for an empty
// picture or surface.
PreviewRect FitPreview(int surface_width, int surface_height, const PictureShape& picture);

// Frees an overlay under its surface's lock. The surface must outlive the overlay.
struct PreviewOverlayFree {
  PreviewSurface* surface = nullptr;
  void operator()(SDL_Overlay* overlay) const;
};
using PreviewOverlayPtr = std::unique_ptr<SDL_Overlay, PreviewOverlayFree>;

// Where to write a planar YUV 4:2:0 picture of `width` x `height` pixels: Y, U and V in
// that order, each with the bytes from one row to the next.
struct OverlayPlanes {
  std::uint8_t* data[3] = {};
  int line_size[3] = {};
  int width = 0;
  int height = 0;
};

// Locks a YV12 overlay for a `width` x `height` picture on the surface's screen for writing
// into `planes`: `overlay` itself when it has that size, else a new one in its place. An odd
// width or height is rounded up in `planes`: SDL's own overlays give the colour rows of an odd
// width one byte too few. Gives false, with `overlay` empty, without a surface or screen, for
// an empty size, or when SDL cannot make or lock the overlay.
bool LockPreviewOverlay(PreviewSurface* surface, PreviewOverlayPtr& overlay, int width, int height,
                        OverlayPlanes& planes);

// Unlocks the overlay written since LockPreviewOverlay and shows it stretched over the
// picture's place on the screen (FitPreview), then takes one pending event off SDL's queue
// and drops it.
void ShowPreviewOverlay(PreviewSurface& surface, SDL_Overlay& overlay, const PictureShape& picture);
