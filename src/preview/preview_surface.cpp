#include "preview/preview_surface.h"

#include <SDL.h>

void ClearPreviewSurface(PreviewSurface* surface) {
  if (surface == nullptr) return;
  std::lock_guard guard(surface->lock);
  SDL_Surface* screen = surface->screen;
  if (screen == nullptr) return;
  SDL_Rect whole{0, 0, static_cast<Uint16>(screen->w), static_cast<Uint16>(screen->h)};
  SDL_FillRect(screen, &whole, SDL_MapRGB(screen->format, 0, 0, 0));
  SDL_UpdateRect(screen, 0, 0, 0, 0);
}
