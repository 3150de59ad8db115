// The window on an X11 desktop, with a private virtual X server standing in for it: the
// window opens at its smallest size, SDL draws into the preview frame itself, and the pictures of
// a conversion show there.

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "support/virtual_display.h"
#include "ui/media_facts.h"
#include "ui/preview_frame.h"
#include "window_fixture.h"

namespace {

// What the screen shows inside the preview frame.
QImage FrameOnScreen(PreviewFrame& frame) {
  const QPoint corner = frame.mapToGlobal(QPoint(0, 0));
  return frame.screen()
      ->grabWindow(0, corner.x(), corner.y(), frame.width(), frame.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// How many pixels of a picture are (nearly) the given colour.
int PixelsLike(const QImage& image, QRgb colour) {
  int like = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      like += std::abs(qRed(pixel) - qRed(colour)) + std::abs(qGreen(pixel) - qGreen(colour)) +
                  std::abs(qBlue(pixel) - qBlue(colour)) <
              24;
    }
  }
  return like;
}

class WindowX11Test : public WindowTest {
 protected:
  static void SetUpTestSuite() { StartDesktop(1024, 768); }
  static void StartDesktop(int width, int height) {
    display_ = new VirtualDisplay(width, height);
    if (display_->name().empty()) return;
    setenv("DISPLAY", display_->name().c_str(), 1);
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "ui_x11_tests";
    static char* argv[] = {name, nullptr};
    application_ = new QApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    UseUtf8FileNames();
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    if (application_ == nullptr) GTEST_SKIP() << "no Xvfb to stand in for the desktop";
  }

  static VirtualDisplay* display_;
  static QApplication* application_;
};

VirtualDisplay* WindowX11Test::display_ = nullptr;
QApplication* WindowX11Test::application_ = nullptr;

TEST_F(WindowX11Test, ShowsTheConvertedPicturesInsideThePreviewFrame) {
  const std::filesystem::path results = scratch / "results";
  std::filesystem::create_directory(results);
  WriteSettings("[output]\npath=" + results.string() +
                "\nsavemode=1\nformat=Avi\nsize=320x240\nvideobitrate=800\npreview=1\n"
                "[general]\nfirstlaunch=1\n");
  MainWindow& shown = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));

  const QSize smallest = shown.minimumSizeHint();
  EXPECT_EQ(shown.windowHandle()->minimumSize(), smallest);
  EXPECT_GT(shown.windowHandle()->maximumSize().width(), smallest.width());

  PreviewFrame& frame = *shown.preview_frame();
  ASSERT_TRUE(frame.DrawnBySdl());
  const PreviewSurface& surface = shown.preview_surface();
  ASSERT_NE(surface.screen, nullptr);
  EXPECT_EQ(surface.window, frame.winId());
  EXPECT_EQ(QSize(surface.screen->w, surface.screen->h), frame.size() * frame.devicePixelRatio());

  // Adding a file blanks the preview.
  AddThroughDialog({Path(ClipPath("avchd.mts"))});
  QTest::qWait(50);
  EXPECT_EQ(BrightPixels(FrameOnScreen(frame)), 0);

  int brightest = 0;
  QTimer watch;
  watch.setInterval(20);
  QObject::connect(&watch, &QTimer::timeout,
                   [&] { brightest = std::max(brightest, BrightPixels(FrameOnScreen(frame))); });
  watch.start();
  Click(control::kConvert);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.IsConverting(); }, 120000));
  watch.stop();

  EXPECT_TRUE(std::filesystem::exists(results / "avchd.avi"));
  // A picture showed during the conversion, over much of the frame.
  EXPECT_GT(brightest, frame.width() * frame.height() / 4);
  // Every job ends with the preview black again, and a repaint keeps it so.
  frame.repaint();
  QTest::qWait(50);
  EXPECT_EQ(BrightPixels(FrameOnScreen(frame)), 0);
}

// The same desktop at twice the scale, as on a HiDPI screen.
class WindowX11HiDpiTest : public WindowX11Test {
 protected:
  static void SetUpTestSuite() {
    qputenv("QT_SCALE_FACTOR", "2");
    StartDesktop(2048, 1536);
  }
};

TEST_F(WindowX11HiDpiTest, ThePreviewFillsItsFrameAndIsBlackUntilAPictureComes) {
  WriteSettings("[output]\npath=" + scratch.path().string() + "\n[general]\nfirstlaunch=1\n");
  MainWindow& shown = Open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
  PreviewFrame& frame = *shown.preview_frame();
  ASSERT_EQ(frame.devicePixelRatioF(), 2.0);
  ASSERT_TRUE(frame.DrawnBySdl());
  PreviewSurface& surface = shown.preview_surface();
  // SDL has one screen per process: only the process's first window gets it.
  if (surface.screen == nullptr) GTEST_SKIP() << "SDL's screen went to an earlier window";
  EXPECT_EQ(QSize(surface.screen->w, surface.screen->h), frame.size() * 2);

  QTest::qWait(50);
  QImage on_screen = FrameOnScreen(frame);
  ASSERT_EQ(on_screen.size(), frame.size() * 2);
  const int whole = on_screen.width() * on_screen.height();
  EXPECT_EQ(PixelsLike(on_screen, qRgb(0, 0, 0)), whole);

  // A picture over the whole surface covers the whole frame, the bottom-right quarter too.
  {
    std::lock_guard guard(surface.lock);
    SDL_FillRect(surface.screen, nullptr, SDL_MapRGB(surface.screen->format, 40, 200, 90));
    SDL_UpdateRect(surface.screen, 0, 0, 0, 0);
  }
  QTest::qWait(50);
  on_screen = FrameOnScreen(frame);
  EXPECT_EQ(PixelsLike(on_screen, qRgb(40, 200, 90)), whole);

  // A repaint after the picture is cleared shows black over the whole frame again.
  ClearPreviewSurface(&surface);
  frame.repaint();
  QTest::qWait(50);
  EXPECT_EQ(PixelsLike(FrameOnScreen(frame), qRgb(0, 0, 0)), whole);
}

}  // namespace
