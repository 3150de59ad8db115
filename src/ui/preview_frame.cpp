#include "ui/preview_frame.h"

#include <SDL.h>

#include <QGuiApplication>
#include <QPainter>
#include <mutex>
#include <utility>

namespace {

constexpr int kCopyIntervalMs = 100;

bool OnX11() {
  return QGuiApplication::platformName() == QLatin1String("xcb");
}

}  // namespace

PreviewFrame::PreviewFrame(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  copy_timer_.setInterval(kCopyIntervalMs);
  connect(&copy_timer_, &QTimer::timeout, this, &PreviewFrame::CopySurface);
}

int PreviewFrame::AttachSurface(PreviewSurface& surface) {
  surface_ = &surface;
  if (OnX11()) {
    // A window of its own for SDL to draw into, which Qt leaves unpainted: Qt's repaints would
    // otherwise wipe the picture out.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    mode_ = Mode::kSdlWindow;
    const QSize pixels = DevicePixels();
    const int result = InitPreviewSurface(surface, static_cast<NativeWindow>(winId()),
                                          pixels.width(), pixels.height());
    if (result == 0) {
      // Until the first picture, the window would show whatever was on screen before it.
      ClearPreviewSurface(&surface);
      return 0;
    }
    // Without SDL the frame paints itself again, as an empty frame.
    mode_ = Mode::kEmpty;
    setAttribute(Qt::WA_PaintOnScreen, false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAttribute(Qt::WA_NoSystemBackground, false);
    update();
    return result;
  }
  const QSize pixels = DevicePixels();
  const int result = InitPreviewSurface(surface, 0, pixels.width(), pixels.height());
  if (result != 0) return result;
  ClearPreviewSurface(&surface);
  mode_ = Mode::kCopy;
  CopySurface();
  copy_timer_.start();
  return 0;
}

QPaintEngine* PreviewFrame::paintEngine() const {
  if (mode_ == Mode::kSdlWindow) return nullptr;
  return QFrame::paintEngine();
}

void PreviewFrame::paintEvent(QPaintEvent* event) {
  if (mode_ == Mode::kSdlWindow) {
    // The window was uncovered: SDL still holds the picture and shows it again.
    std::lock_guard guard(surface_->lock);
    if (surface_->screen != nullptr) SDL_UpdateRect(surface_->screen, 0, 0, 0, 0);
    return;
  }
  QFrame::paintEvent(event);
  if (mode_ != Mode::kCopy) return;
  QPainter painter(this);
  if (pixels_.rgb32.empty()) {
    painter.fillRect(rect(), Qt::black);
    return;
  }
  const QImage picture(reinterpret_cast<const uchar*>(pixels_.rgb32.data()), pixels_.width,
                       pixels_.height, pixels_.width * 4, QImage::Format_RGB32);
  // The surface has the frame's size in device pixels, which fill the frame one to one.
  painter.drawImage(rect(), picture);
}

QSize PreviewFrame::DevicePixels() const {
  const qreal ratio = devicePixelRatioF();
  return {qRound(width() * ratio), qRound(height() * ratio)};
}

void PreviewFrame::CopySurface() {
  // The frame is repainted only when the picture changed, which between conversions is never.
  if (!CopyPreviewPixels(surface_, incoming_)) return;
  if (incoming_.width == pixels_.width && incoming_.rgb32 == pixels_.rgb32) return;
  std::swap(pixels_, incoming_);
  update();
}
