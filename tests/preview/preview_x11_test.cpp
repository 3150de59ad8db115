// The way the window shows the preview on X11: SDL draws straight into the frame's own window.
// A private virtual X server stands in for the desktop.

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "preview/preview_surface.h"
#include "support/virtual_display.h"

// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

struct ImageFree {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

TEST(PreviewSurfaceX11Test, SdlDrawsIntoTheFrameAtItsTopLeftCorner) {
  VirtualDisplay display(320, 240);
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb to stand in for the desktop";
  std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(display.name().c_str()),
                                                         XCloseDisplay);
  ASSERT_NE(connection, nullptr);
  Display* x = connection.get();
  const int frame_width = 200;
  const int frame_height = 150;
  const Window frame = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, frame_width, frame_height,
                                           0, 0, WhitePixel(x, DefaultScreen(x)));
  XMapWindow(x, frame);
  XSync(x, False);

  setenv("DISPLAY", display.name().c_str(), 1);
  PreviewSurface surface;
  ASSERT_EQ(InitPreviewSurface(surface, frame, 160, 100), 0) << SDL_GetError();
  ASSERT_NE(surface.screen, nullptr);
  EXPECT_EQ(surface.screen->w, 160);
  EXPECT_EQ(surface.screen->h, 100);
  EXPECT_EQ(surface.window, frame);

  SDL_FillRect(surface.screen, nullptr, SDL_MapRGB(surface.screen->format, 255, 0, 0));
  SDL_UpdateRect(surface.screen, 0, 0, 0, 0);
  std::unique_ptr<XImage, ImageFree> shown(
      XGetImage(x, frame, 0, 0, frame_width, frame_height, AllPlanes, ZPixmap));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(XGetPixel(shown.get(), 0, 0) & 0xffffff, 0xff0000u);

  ClearPreviewSurface(&surface);
  shown.reset(XGetImage(x, frame, 0, 0, frame_width, frame_height, AllPlanes, ZPixmap));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(XGetPixel(shown.get(), 0, 0) & 0xffffff, 0u);
  EXPECT_EQ(XGetPixel(shown.get(), 159, 99) & 0xffffff, 0u);
  // Beyond the surface the frame keeps its own background.
  EXPECT_EQ(XGetPixel(shown.get(), 160, 50) & 0xffffff, 0xffffffu);
  EXPECT_EQ(XGetPixel(shown.get(), 50, 100) & 0xffffff, 0xffffffu);
}

}  // namespace
