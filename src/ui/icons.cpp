#include "ui/icons.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

namespace {

#include "ui/resources/empty_box.xpm"
#include "ui/resources/green_square.xpm"
#include "ui/resources/tick.xpm"

// The badge is laid out on a grid of 48 units, the same as resources/tovalin.svg.
constexpr double kGrid = 48.0;

QPainterPath Letters() {
  QPainterPath letters;
  letters.setFillRule(Qt::OddEvenFill);
  // H: two bars and the bar between them.
  letters.addRect(9, 15, 5, 18);
  letters.addRect(19, 15, 5, 18);
  letters.addRect(14, 22, 5, 4);
  // D: a bar closed by a half circle, with its hole.
  letters.moveTo(27, 15);
  letters.lineTo(33, 15);
  letters.arcTo(QRectF(24, 15, 18, 18), 90, -180);
  letters.lineTo(27, 33);
  letters.closeSubpath();
  letters.moveTo(32, 20);
  letters.lineTo(33, 20);
  letters.arcTo(QRectF(29, 20, 8, 8), 90, -180);
  letters.lineTo(32, 28);
  letters.closeSubpath();
  return letters;
}

}  // namespace

QImage PaintAppIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / kGrid, size / kGrid);
  painter.setPen(QPen(QColor(0x1b, 0x6b, 0x2c), 2));
  painter.setBrush(QColor(0x2e, 0x9e, 0x44));
  painter.drawRoundedRect(QRectF(3, 9, 42, 30), 8, 8);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawPath(Letters());
  return image;
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 32, 48}) icon.addPixmap(QPixmap::fromImage(PaintAppIcon(size)));
  return icon;
}

QPixmap TickImage() {
  return QPixmap(tick_xpm);
}

QPixmap EmptyBoxImage() {
  return QPixmap(empty_box_xpm);
}

QPixmap GreenSquareImage() {
  return QPixmap(green_square_xpm);
}
