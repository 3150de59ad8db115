#pragma once

// The frame in which the pictures being converted are shown. On X11 SDL draws straight into
// the frame's own native window; on any other platform SDL draws off screen and the frame
// shows a copy of its pixels, refreshed ten times a second. Either way the surface covers the
// frame's outer size in device pixels, so that at any scale the picture fills the frame, and it
// is black until the first picture.

#include <QFrame>
#include <QImage>
#include <QTimer>

#include "preview/preview_surface.h"

class PreviewFrame : public QFrame {
  Q_OBJECT

 public:
  explicit PreviewFrame(QWidget* parent);

  // Sets `surface` up inside the frame, at the frame's present size. Gives InitPreviewSurface's
  // result; after a failure the frame stays an empty frame and nothing else changes.
  int AttachSurface(PreviewSurface& surface);

  // True when SDL draws into the frame's native window itself.
  bool DrawnBySdl() const { return mode_ == Mode::kSdlWindow; }

  QPaintEngine* paintEngine() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  enum class Mode { kEmpty, kSdlWindow, kCopy };

  void CopySurface();
  QSize DevicePixels() const;

  Mode mode_ = Mode::kEmpty;
  PreviewSurface* surface_ = nullptr;
  PreviewPixels pixels_;    // what the frame shows
  PreviewPixels incoming_;  // the latest copy, to compare with
  QTimer copy_timer_;
};
