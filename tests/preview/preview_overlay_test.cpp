/*
 * Checks how a picture is fitted into the preview and drawn through an SDL YV12 overlay.
 * FitPreview turns a surface size, a picture's pixel size and its sample aspect into a centred
 * rectangle; LockPreviewOverlay makes or reuses an overlay and hands back its planes in Y, U, V
 * order; ShowPreviewOverlay draws that overlay into the rectangle. The overlay tests share one
 * screen from SharedSurface and clear it before each test.
 */
#include "preview/preview_overlay.h"

#include <climits>
#include <cstring>
#include <ostream>
#include <string>

#include "preview/shared_screen.h"

namespace {

struct FitCase {
  const char* name;
  int surface_width;
  int surface_height;
  PictureShape picture;
  PreviewRect expected;
};

// Makes test output name a failing case by its name instead of dumping its bytes.
void PrintTo(const FitCase& fit, std::ostream* out) {
  *out << fit.name;
}

class FitPreviewTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitPreviewTest, KeepsTheDisplayAspectAndCentres) {
  const FitCase& fit = GetParam();
  EXPECT_EQ(FitPreview(fit.surface_width, fit.surface_height, fit.picture), fit.expected);
}

// The display width is the pixel width times the aspect fraction; the fitted side follows from it,
// loses its bit of value 2, and the picture is centred. A 160 by 100 surface gives 160 by 90, then
// 88, at y = (100 - 88) / 2 = 6.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, FitPreviewTest,
    ::testing::Values(
        // Too wide at full height (424 after clearing the bit of value 2): fitted to the
        // width; 320 / 1.7777778 is 180 only in single precision.
        FitCase{"Full_hd_square_pixels", 320, 240, {1920, 1080, 1, 1}, {0, 30, 320, 180}},
        FitCase{"Anamorphic_full_hd", 320, 240, {1440, 1080, 4, 3}, {0, 30, 320, 180}},
        // An unknown pixel shape takes the pixel dimensions, 4:3 here.
        FitCase{"Unknown_sample_aspect", 320, 240, {1440, 1080, 0, 1}, {0, 0, 320, 240}},
        FitCase{"Negative_sample_aspect", 320, 240, {1440, 1080, -4, 3}, {0, 0, 320, 240}},
        FitCase{"Zero_denominator", 320, 240, {1440, 1080, 4, 0}, {0, 0, 320, 240}},
        FitCase{"Pal_four_by_three", 320, 240, {720, 576, 16, 15}, {0, 0, 320, 240}},
        // Full height: 135 loses its bit of value 2, not its odd bit; x truncates 93.5.
        FitCase{"Tall_picture_full_height", 320, 240, {720, 1280, 1, 1}, {93, 0, 133, 240}},
        // Fitted to the width, the height 178 loses its bit of value 2.
        FitCase{"Height_loses_bit_two", 318, 204, {1920, 1080, 1, 1}, {0, 14, 318, 176}},
        FitCase{"Small_surface", 160, 100, {1920, 1080, 1, 1}, {0, 6, 160, 88}},
        // Absurd pixel shapes stay inside the surface rather than overflowing.
        FitCase{"Endlessly_wide_pixels", 320, 240, {1920, 1080, INT_MAX, 1}, {0, 120, 320, 0}},
        FitCase{"Endlessly_narrow_pixels", 320, 240, {1920, 1080, 1, INT_MAX}, {160, 0, 0, 240}},
        FitCase{"Empty_picture", 320, 240, {0, 1080, 1, 1}, {}},
        FitCase{"Empty_surface", 0, 0, {1920, 1080, 1, 1}, {}}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// Fills the planes with one colour, given as Y, U (Cb) and V (Cr).
void FillPlanes(const OverlayPlanes& planes, std::uint8_t luma, std::uint8_t blue_difference,
                std::uint8_t red_difference) {
  const std::uint8_t values[3] = {luma, blue_difference, red_difference};
  for (int plane = 0; plane < 3; ++plane) {
    // Chroma planes are half the width and height of luma, as in 4:2:0.
    const int rows = plane == 0 ? planes.height : planes.height / 2;
    const int bytes = plane == 0 ? planes.width : planes.width / 2;
    for (int row = 0; row < rows; ++row) {
      // Rows are stepped by each plane's line size, which may be wider than the picture.
      std::memset(planes.data[plane] + row * planes.line_size[plane], values[plane], bytes);
    }
  }
}

class PreviewOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(surface.screen, nullptr);
    // Cleared so that no earlier test's picture shows through.
    ClearPreviewSurface(&surface);
  }

  // The same surface for every test, since SDL keeps one screen per process.
  PreviewSurface& surface = SharedSurface();
  PreviewOverlayPtr overlay;
  OverlayPlanes planes;
};

TEST_F(PreviewOverlayTest, NoSurfaceNoScreenOrNoPictureGiveNoOverlay) {
  PreviewSurface never_set_up;
  // A null surface, a surface never set up, zero width and negative height each fail.
  EXPECT_FALSE(LockPreviewOverlay(nullptr, overlay, 64, 36, planes));
  EXPECT_FALSE(LockPreviewOverlay(&never_set_up, overlay, 64, 36, planes));
  EXPECT_FALSE(LockPreviewOverlay(&surface, overlay, 0, 36, planes));
  EXPECT_FALSE(LockPreviewOverlay(&surface, overlay, 64, -1, planes));
  // None of the failures leaves an overlay behind.
  EXPECT_EQ(overlay, nullptr);
}

TEST_F(PreviewOverlayTest, AnOverlayIsKeptForItsSizeAndReplacedForAnother) {
  ASSERT_TRUE(LockPreviewOverlay(&surface, overlay, 64, 36, planes));
  SDL_Overlay* first = overlay.get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->format, static_cast<Uint32>(SDL_YV12_OVERLAY));
  EXPECT_EQ(first->w, 64);
  EXPECT_EQ(first->h, 36);
  FillPlanes(planes, 0x51, 0x5a, 0xf0);
  ShowPreviewOverlay(surface, *overlay, {64, 36, 1, 1});
  // An odd size takes the even overlay above it, the same one, with what was drawn on it.
  ASSERT_TRUE(LockPreviewOverlay(&surface, overlay, 63, 35, planes));
  // 63 by 35 rounds up to 64 by 36, so the overlay is the same and still holds its pixels.
  EXPECT_EQ(overlay.get(), first);
  EXPECT_EQ(planes.data[0][0], 0x51);
  EXPECT_EQ(planes.data[2][0], 0xf0);
  ShowPreviewOverlay(surface, *overlay, {63, 35, 1, 1});
  // A different size replaces the overlay.
  ASSERT_TRUE(LockPreviewOverlay(&surface, overlay, 32, 18, planes));
  EXPECT_EQ(overlay->w, 32);
  // A failed replacement still lets the last one go.
  EXPECT_FALSE(LockPreviewOverlay(&surface, overlay, 0, 0, planes));
  EXPECT_EQ(overlay, nullptr);
}

TEST_F(PreviewOverlayTest, PlanesComeInYUVOrderWithRoomForOddSizes) {
  struct Case {
    int width;
    int height;
    int planes_width;
    int planes_height;
  };
  // Odd sizes round up to the next even size, so each half-size chroma plane has whole rows: 1 by
  // 1 becomes 2 by 2.
  for (const Case& size : {Case{64, 36, 64, 36}, Case{63, 35, 64, 36}, Case{1, 1, 2, 2}}) {
    ASSERT_TRUE(LockPreviewOverlay(&surface, overlay, size.width, size.height, planes));
    EXPECT_EQ(planes.width, size.planes_width);
    EXPECT_EQ(planes.height, size.planes_height);
    EXPECT_EQ(overlay->w, size.planes_width);
    EXPECT_EQ(overlay->h, size.planes_height);
    EXPECT_EQ(planes.data[0], overlay->pixels[0]);
    // YV12 stores V before U, so the U plane handed back is the overlay's third plane and V is its
    // second.
    EXPECT_EQ(planes.data[1], overlay->pixels[2]);
    EXPECT_EQ(planes.data[2], overlay->pixels[1]);
    EXPECT_GE(planes.line_size[0], planes.width);
    EXPECT_GE(planes.line_size[1], planes.width / 2);
    // The pitches follow the same swap.
    EXPECT_EQ(planes.line_size[1], overlay->pitches[2]);
    EXPECT_EQ(planes.line_size[2], overlay->pitches[1]);
  }
}

TEST_F(PreviewOverlayTest, ThePictureFillsItsRectangleInItsOwnColours) {
  struct Case {
    const char* name;
    std::uint8_t luma, blue_difference, red_difference;
    Rgb colour;
  };
  const PictureShape picture{64, 36, 1, 1};
  const PreviewRect place = FitPreview(kSharedScreenWidth, kSharedScreenHeight, picture);
  // Studio-range BT.601 values for pure red, green and blue.
  for (const Case& colour : {Case{"red", 81, 90, 240, kRed}, Case{"green", 145, 54, 34, kGreen},
                             Case{"blue", 41, 240, 110, kBlue}}) {
    SCOPED_TRACE(colour.name);
    ClearPreviewSurface(&surface);
    ASSERT_TRUE(LockPreviewOverlay(&surface, overlay, picture.width, picture.height, planes));
    FillPlanes(planes, colour.luma, colour.blue_difference, colour.red_difference);
    ShowPreviewOverlay(surface, *overlay, picture);

    const PreviewPixels pixels = CopiedPixels(surface);
    EXPECT_EQ(PaintedArea(pixels), place);
    const std::uint32_t middle = At(pixels, place.x + place.w / 2, place.y + place.h / 2);
    EXPECT_TRUE(LooksLike(middle, colour.colour)) << std::hex << middle;
  }
  ClearPreviewSurface(&surface);
  // After a clear, no part of the surface is painted.
  EXPECT_EQ(PaintedArea(CopiedPixels(surface)), PreviewRect{});
}

}  // namespace
