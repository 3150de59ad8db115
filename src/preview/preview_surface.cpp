#include "preview/preview_surface.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// SDL 1.2 takes its video driver, and the foreign window to draw into, from the environment
// alone. The dummy driver needs no display at all, which is what Wayland and offscreen
// sessions have to make do with.
void ChooseVideoDriver(NativeWindow frame) {
  if (frame != 0) {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_WINDOWID", std::to_string(frame).c_str(), 1);
  } else {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("SDL_WINDOWID");
  }
}

Uint32 PixelValue(const Uint8* pixel, int bytes) {
  switch (bytes) {
    case 1:
      return *pixel;
    case 2: {
      Uint16 value;
      std::memcpy(&value, pixel, sizeof value);
      return value;
    }
    case 3:
      if (SDL_BYTEORDER == SDL_BIG_ENDIAN) return pixel[0] << 16 | pixel[1] << 8 | pixel[2];
      return pixel[0] | pixel[1] << 8 | pixel[2] << 16;
    default: {
      Uint32 value;
      std::memcpy(&value, pixel, sizeof value);
      return value;
    }
  }
}

}  // namespace

int InitPreviewSurface(PreviewSurface& surface, NativeWindow frame, int width, int height) {
  // SDL reads a zero size as "as large as the display", which no frame is.
  if (width <= 0 || height <= 0) return -1;
  std::lock_guard guard(surface.lock);
  // SDL 1.2 has one screen per process: a second video mode would free the screen that the
  // first surface still points at.
  if (SDL_GetVideoSurface() != nullptr) return -1;

  ChooseVideoDriver(frame);
  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO) < 0) return -1;
  // In a foreign X11 window SDL must match the display's depth. The dummy driver's own depth
  // is 8-bit paletted, which would lose the pictures' colours before the frame copies them.
  const int depth = frame != 0 ? 0 : 32;
  surface.screen = SDL_SetVideoMode(width, height, depth, SDL_RESIZABLE | SDL_NOFRAME);
  if (surface.screen == nullptr) return -1;

  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  const int known = SDL_GetWMInfo(&info);
  if (known < 0) return -1;
  // The dummy driver has no window to tell of (0); on X11 it is the frame's own window.
  if (known > 0 && info.subsystem == SDL_SYSWM_X11) surface.window = info.info.x11.window;
  SDL_WM_SetCaption("Tovalin", "Tovalin");
  return 0;
}

void ClearPreviewSurface(PreviewSurface* surface) {
  if (surface == nullptr) return;
  std::lock_guard guard(surface->lock);
  SDL_Surface* screen = surface->screen;
  if (screen == nullptr) return;
  SDL_Rect whole{0, 0, static_cast<Uint16>(screen->w), static_cast<Uint16>(screen->h)};
  SDL_FillRect(screen, &whole, SDL_MapRGB(screen->format, 0, 0, 0));
  SDL_UpdateRect(screen, 0, 0, 0, 0);
}

bool CopyPreviewPixels(PreviewSurface* surface, PreviewPixels& pixels) {
  if (surface == nullptr) return false;
  std::lock_guard guard(surface->lock);
  SDL_Surface* screen = surface->screen;
  if (screen == nullptr) return false;
  if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0) return false;

  pixels.width = screen->w;
  pixels.height = screen->h;
  pixels.rgb32.resize(static_cast<size_t>(screen->w) * static_cast<size_t>(screen->h));
  const int bytes = screen->format->BytesPerPixel;
  auto out = pixels.rgb32.begin();
  for (int y = 0; y < screen->h; ++y) {
    const Uint8* row = static_cast<const Uint8*>(screen->pixels) + y * screen->pitch;
    for (int x = 0; x < screen->w; ++x) {
      Uint8 red, green, blue;
      SDL_GetRGB(PixelValue(row + x * bytes, bytes), screen->format, &red, &green, &blue);
      *out++ = 0xff000000u | std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue;
    }
  }

  if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
  return true;
}
