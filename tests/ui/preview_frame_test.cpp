// The preview frame off X11: SDL draws off screen and the frame shows a copy of its pixels at
// its top-left corner; without SDL the window goes on with an empty frame.

#include "ui/preview_frame.h"

#include <SDL.h>

#include <QImage>
#include <QTimer>
#include <mutex>

#include "window_fixture.h"

namespace {

constexpr int kCopyWaitMs = 5000;

QImage Shown(PreviewFrame& frame) {
  return frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool AllOf(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if ((image.pixel(x, y) & 0xffffff) != (colour & 0xffffff)) return false;
    }
  }
  return true;
}

class PreviewFrameTest : public WindowTest {
 protected:
  void SetUp() override {
    WriteSettings("[output]\npath=" + scratch.path().string() +
                  "\nsavemode=1\nformat=Avi\nsize=320x240\nvideobitrate=800\npreview=1\n"
                  "[general]\nfirstlaunch=1\n");
  }

  void Fill(PreviewSurface& surface, Uint8 red, Uint8 green, Uint8 blue) {
    std::lock_guard guard(surface.lock);
    SDL_FillRect(surface.screen, nullptr, SDL_MapRGB(surface.screen->format, red, green, blue));
    SDL_UpdateRect(surface.screen, 0, 0, 0, 0);
  }
};

TEST_F(PreviewFrameTest, ShowsTheSurfaceOverTheWholeFrameBlackAfterEachAddedFile) {
  Open();
  PreviewSurface& surface = window->preview_surface();
  // SDL has one screen per process: only the process's first window gets it.
  if (surface.screen == nullptr) GTEST_SKIP() << "SDL's screen went to an earlier window";
  PreviewFrame& frame = *window->preview_frame();
  EXPECT_FALSE(frame.DrawnBySdl());
  EXPECT_EQ(QSize(surface.screen->w, surface.screen->h), frame.size());
  // A 16:9 frame, whatever the window's size: the surface keeps its size once attached.
  EXPECT_EQ(frame.minimumSize(), frame.maximumSize());
  EXPECT_NEAR(frame.width() * 9.0 / 16.0, frame.height(), 1.0);

  Fill(surface, 255, 0, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return AllOf(Shown(frame), qRgb(255, 0, 0)); }, kCopyWaitMs));
  AddThroughDialog({Path(ClipPath("anamorphic.mts"))});
  EXPECT_TRUE(QTest::qWaitFor([&] { return AllOf(Shown(frame), qRgb(0, 0, 0)); }, kCopyWaitMs));
}

TEST_F(PreviewFrameTest, ShowsThePicturesOfAConversionWhileThePreviewIsOn) {
  Open();
  if (window->preview_surface().screen == nullptr) GTEST_SKIP() << "SDL's screen is taken";
  PreviewFrame& frame = *window->preview_frame();
  AddThroughDialog({Path(ClipPath("avchd.mts"))});
  int brightest = 0;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout,
                   [&] { brightest = std::max(brightest, BrightPixels(Shown(frame))); });
  watch.start();
  Click(control::kConvert);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !window->IsConverting(); }, 120000));
  watch.stop();
  EXPECT_GT(brightest, frame.width() * frame.height() / 4);
  EXPECT_TRUE(QTest::qWaitFor([&] { return AllOf(Shown(frame), qRgb(0, 0, 0)); }, kCopyWaitMs));
}

TEST_F(PreviewFrameTest, WithoutSdlTheWindowConvertsAndTheFrameStaysEmpty) {
  // Whoever comes first takes SDL's one screen; the window then has none.
  PreviewSurface taken;
  InitPreviewSurface(taken, 0, 16, 16);
  Open();
  EXPECT_EQ(window->preview_surface().screen, nullptr);
  PreviewFrame& frame = *window->preview_frame();
  EXPECT_FALSE(frame.DrawnBySdl());

  AddThroughDialog({Path(ClipPath("anamorphic.mts"))});
  EXPECT_EQ(List().RowText(0, column::kDuration), "00:02");
  Click(control::kConvert);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !window->IsConverting(); }, 120000));
  EXPECT_TRUE(std::filesystem::exists(scratch / "anamorphic.avi"));
  // The frame shows the window's own background inside its border, never a black picture.
  const QImage shown = Shown(frame);
  const QRgb inside = shown.pixel(shown.width() / 2, shown.height() / 2);
  EXPECT_EQ(inside & 0xffffff, window->palette().color(QPalette::Window).rgb() & 0xffffff);
}

}  // namespace
