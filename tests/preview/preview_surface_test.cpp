/*
 * Checks the preview surface: setting up the one SDL screen, clearing it to black and copying its
 * pixels out as 32-bit values with alpha in the top byte. The failure cases run first, before any
 * screen exists; the fixture then sets up one shared off-screen surface for the remaining tests. A
 * failed set-up leaves no screen, and clearing or copying without a screen does nothing.
 */
#include "preview/preview_surface.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 100;
// Opaque black: alpha is the top byte.
constexpr std::uint32_t kBlack = 0xff000000;

void Fill(SDL_Surface* screen, SDL_Rect area, Uint8 red, Uint8 green, Uint8 blue) {
  SDL_FillRect(screen, &area, SDL_MapRGB(screen->format, red, green, blue));
}

std::uint32_t At(const PreviewPixels& pixels, int x, int y) {
  // Rows follow one another with no padding, width values each.
  return pixels.rgb32[static_cast<size_t>(y) * pixels.width + x];
}

// These run before any screen exists in the process (the suite below makes the one screen).
TEST(PreviewSurfaceFailureTest, AFailedSetUpLeavesNoScreenAndClearsAndCopiesDoNothing) {
  struct Case {
    int width;
    int height;
  };
  // Zero and negative sizes are refused.
  for (const Case& size : {Case{0, kHeight}, Case{kWidth, 0}, Case{-1, -1}}) {
    PreviewSurface surface;
    EXPECT_EQ(InitPreviewSurface(surface, 0, size.width, size.height), -1);
    EXPECT_EQ(surface.screen, nullptr);
    ClearPreviewSurface(&surface);
    // A failed copy must leave the output's earlier contents alone.
    PreviewPixels pixels{1, 1, {0x12345678}};
    EXPECT_FALSE(CopyPreviewPixels(&surface, pixels));
    EXPECT_EQ(pixels.rgb32, std::vector<std::uint32_t>{0x12345678});
  }
  // A null surface is accepted by both calls.
  ClearPreviewSurface(nullptr);
  PreviewPixels pixels;
  EXPECT_FALSE(CopyPreviewPixels(nullptr, pixels));
}

TEST(PreviewSurfaceFailureTest, AFrameWithoutAnX11DisplayGivesNoScreen) {
  // With DISPLAY removed, the set-up with this flag must fail and leave no screen.
  unsetenv("DISPLAY");
  PreviewSurface surface;
  EXPECT_EQ(InitPreviewSurface(surface, 0x200001, kWidth, kHeight), -1);
  EXPECT_EQ(surface.screen, nullptr);
  ClearPreviewSurface(&surface);
}

// SDL keeps one screen per process, so the suite shares one surface, as the program does.
class PreviewSurfaceTest : public ::testing::Test {
 protected:
  // Kept so that each test can stop with SDL's error instead of using a missing screen.
  static void SetUpTestSuite() { set_up = InitPreviewSurface(shared, 0, kWidth, kHeight); }

  void SetUp() override { ASSERT_EQ(set_up, 0) << SDL_GetError(); }

  static inline PreviewSurface shared;
  static inline int set_up = -1;
  PreviewSurface* surface = &shared;
};

TEST_F(PreviewSurfaceTest, OffScreenSetUpMakesA32BitScreenOfTheFrameSize) {
  SDL_Surface* screen = surface->screen;
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->w, kWidth);
  EXPECT_EQ(screen->h, kHeight);
  EXPECT_EQ(screen->format->BitsPerPixel, 32);
  // Off-screen set-up gives no window id.
  EXPECT_EQ(surface->window, 0u);
  char* title = nullptr;
  char* icon_title = nullptr;
  SDL_WM_GetCaption(&title, &icon_title);
  EXPECT_STREQ(title, "Tovalin");
  EXPECT_STREQ(icon_title, "Tovalin");
}

TEST_F(PreviewSurfaceTest, CopiedPixelsKeepTheirPlaceAndColour) {
  SDL_Surface* screen = surface->screen;
  const Uint16 half_width = kWidth / 2;
  const Uint16 half_height = kHeight / 2;
  Fill(screen, {0, 0, half_width, half_height}, 255, 0, 0);
  // SDL_Rect holds x and y as Sint16 and w and h as Uint16, hence the casts.
  Fill(screen, {static_cast<Sint16>(half_width), 0, half_width, half_height}, 0, 255, 0);
  Fill(screen, {0, static_cast<Sint16>(half_height), half_width, half_height}, 0, 0, 255);
  Fill(screen,
       {static_cast<Sint16>(half_width), static_cast<Sint16>(half_height), half_width, half_height},
       10, 20, 30);

  PreviewPixels pixels;
  ASSERT_TRUE(CopyPreviewPixels(surface, pixels));
  ASSERT_EQ(pixels.width, kWidth);
  ASSERT_EQ(pixels.height, kHeight);
  ASSERT_EQ(pixels.rgb32.size(), size_t{kWidth} * kHeight);
  // Pixels on both sides of each quadrant boundary are checked, so a shift of one pixel fails.
  EXPECT_EQ(At(pixels, 0, 0), 0xffff0000);
  EXPECT_EQ(At(pixels, half_width - 1, half_height - 1), 0xffff0000);
  EXPECT_EQ(At(pixels, half_width, 0), 0xff00ff00);
  EXPECT_EQ(At(pixels, 0, half_height), 0xff0000ff);
  // 10, 20 and 30 become 0x0a, 0x14 and 0x1e under the opaque alpha.
  EXPECT_EQ(At(pixels, kWidth - 1, kHeight - 1), 0xff0a141e);
}

TEST_F(PreviewSurfaceTest, ClearBlackensEveryPixel) {
  SDL_Surface* screen = surface->screen;
  Fill(screen, {0, 0, kWidth, kHeight}, 200, 150, 100);
  Fill(screen, {kWidth - 1, kHeight - 1, 1, 1}, 255, 255, 255);
  PreviewPixels pixels;
  ASSERT_TRUE(CopyPreviewPixels(surface, pixels));
  // The last pixel is checked first, so the clear below is shown to reach it.
  ASSERT_EQ(At(pixels, kWidth - 1, kHeight - 1), 0xffffffff);

  ClearPreviewSurface(surface);
  ASSERT_TRUE(CopyPreviewPixels(surface, pixels));
  EXPECT_EQ(pixels.rgb32, std::vector<std::uint32_t>(size_t{kWidth} * kHeight, kBlack));
}

TEST_F(PreviewSurfaceTest, ASecondSetUpIsRefusedAndLeavesTheFirstScreenInPlace) {
  SDL_Surface* first = surface->screen;
  PreviewSurface second;
  EXPECT_EQ(InitPreviewSurface(second, 0, kWidth * 2, kHeight * 2), -1);
  EXPECT_EQ(second.screen, nullptr);
  // SDL still holds the first screen, at its first size.
  EXPECT_EQ(SDL_GetVideoSurface(), first);
  EXPECT_EQ(first->w, kWidth);
  // Left black for whichever test runs next.
  ClearPreviewSurface(surface);
}

}  // namespace
