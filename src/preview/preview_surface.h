#pragma once

#include <mutex>

struct SDL_Surface;

// The SDL screen on which converted pictures are shown. The engine draws on it and clears
// it at the end of every job; the probe clears it when a file is added. Every SDL call on
// the surface is made under `lock`, since the window thread may refresh it at any time.
struct PreviewSurface {
  SDL_Surface* screen = nullptr;
  std::mutex lock;
};

// Fills the whole surface with black and shows it. Does nothing without a surface or screen.
void ClearPreviewSurface(PreviewSurface* surface);
