#pragma once

// The SDL screen on which converted pictures are shown, inside the main window's preview
// frame. On X11 SDL draws straight into the frame's own native window; elsewhere (Wayland,
// offscreen) it draws into a screen of its own that the window copies into the frame.

#include <cstdint>
#include <mutex>
#include <vector>

struct SDL_Surface;

// A native window id as the window system gives it (an X11 window id on X11).
using NativeWindow = std::uintptr_t;

// The engine draws on the surface and clears it at the end of every job; the probe clears it
// when a file is added. Every SDL call on the surface is made under `lock`, since the window
// thread may refresh it at any time.
struct PreviewSurface {
  SDL_Surface* screen = nullptr;
  NativeWindow window = 0;  // the window SDL draws into; 0 when it draws off screen
  std::mutex lock;
};

// Sets SDL up once per process with a screen of `width` x `height` pixels. With a `frame`, SDL
// draws into that X11 window; with 0 it draws off screen, into 32-bit pixels. Gives 0, or -1
// when SDL could not be set up: `screen` then stays null and the program runs without a
// preview. Not cleared here; the first clear comes with the first added file.
int InitPreviewSurface(PreviewSurface& surface, NativeWindow frame, int width, int height);

// Fills the whole surface with black and shows it. Does nothing without a surface or screen.
void ClearPreviewSurface(PreviewSurface* surface);

// The screen's pixels, row after row, each 0xffRRGGBB (Qt's QImage::Format_RGB32).
struct PreviewPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb32;
};

// Copies the screen into `pixels`, resized to fit, for a frame that shows an off-screen
// surface. Gives false, and leaves `pixels` alone, without a surface or screen.
bool CopyPreviewPixels(PreviewSurface* surface, PreviewPixels& pixels);
