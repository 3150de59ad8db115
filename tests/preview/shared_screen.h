#pragma once

// The one off-screen preview surface of a test process (SDL keeps one screen per process),
// and ways to look at what was drawn on it.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>

#include "preview/preview_overlay.h"
#include "preview/preview_surface.h"

inline constexpr int kSharedScreenWidth = 160;
inline constexpr int kSharedScreenHeight = 100;

// Set up on first use, with the dummy driver; kept to the end of the process.
inline PreviewSurface& SharedSurface() {
  static PreviewSurface surface;
  static const int set_up = InitPreviewSurface(surface, 0, kSharedScreenWidth, kSharedScreenHeight);
  EXPECT_EQ(set_up, 0) << SDL_GetError();
  return surface;
}

inline PreviewPixels CopiedPixels(PreviewSurface& surface) {
  PreviewPixels pixels;
  EXPECT_TRUE(CopyPreviewPixels(&surface, pixels));
  return pixels;
}

inline std::uint32_t At(const PreviewPixels& pixels, int x, int y) {
  return pixels.rgb32[static_cast<size_t>(y) * pixels.width + x];
}

inline bool IsBlack(std::uint32_t pixel) {
  return (pixel & 0xffffff) == 0;
}

inline bool AllBlack(const PreviewPixels& pixels) {
  return std::all_of(pixels.rgb32.begin(), pixels.rgb32.end(), IsBlack);
}

struct Rgb {
  std::uint8_t red, green, blue;
};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 255, 0};
inline constexpr Rgb kBlue{0, 0, 255};

// Strong in the colour's own components and weak in the others: near enough after a trip
// through YUV.
inline bool LooksLike(std::uint32_t pixel, Rgb colour) {
  const int components[3] = {static_cast<int>(pixel >> 16 & 0xff),
                             static_cast<int>(pixel >> 8 & 0xff), static_cast<int>(pixel & 0xff)};
  const int wanted[3] = {colour.red, colour.green, colour.blue};
  for (int i = 0; i < 3; ++i) {
    if (wanted[i] > 127 ? components[i] < 160 : components[i] > 95) return false;
  }
  return true;
}

// The smallest rectangle holding every pixel that is not black; empty when all are.
inline PreviewRect PaintedArea(const PreviewPixels& pixels) {
  int left = pixels.width, top = pixels.height, right = -1, bottom = -1;
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      if (IsBlack(At(pixels, x, y))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// Beside the type, where GoogleTest looks for it.
inline void PrintTo(const PreviewRect& rect, std::ostream* out) {
  *out << "(" << rect.x << ", " << rect.y << ") " << rect.w << "x" << rect.h;
}
