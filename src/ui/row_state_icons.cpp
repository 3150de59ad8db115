/*
 * Gives each row state a theme icon name and a colour, and draws a matching mark of its own with
 * QPainter. StateIcon asks the desktop theme for that name and passes pixmaps of the drawn mark at
 * four sizes as the fallback, which Qt uses when the theme has no such icon.
 */
#include "ui/row_state_icons.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <array>

namespace {

// The marks are drawn on a grid of 16 units.
constexpr double kGrid = 16.0;

struct StateMark {
  RowState state;
  std::string_view theme_name;  // the standard name icon themes give this mark
  QRgb colour;
};

constexpr std::array<StateMark, 6> kStateMarks{{
    {RowState::kWaiting, "appointment-soon", 0xff707070},
    {RowState::kConverting, "media-playback-start", 0xff1c71d8},
    {RowState::kDone, "emblem-default", 0xff2e9e44},
    {RowState::kFailed, "dialog-error", 0xffc01c28},
    {RowState::kCancelled, "process-stop", 0xffe66100},
    {RowState::kSkipped, "media-skip-forward", 0xff707070},
}};

const StateMark& MarkOf(RowState state) {
  for (const StateMark& mark : kStateMarks) {
    if (mark.state == state) return mark;
  }
  // A state missing from the table falls back to the waiting entry, so a name and a colour are
  // always returned.
  return kStateMarks[0];
}

void DrawShape(QPainter& painter, RowState state) {
  switch (state) {
    // Outline shapes clear the brush that PaintStateMark set; the triangles and the square are
    // filled in the state's colour as well as stroked.
    case RowState::kWaiting:  // a clock's face
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(QRectF(2, 2, 12, 12));
      painter.drawPolyline(QPolygonF({QPointF(8, 4.5), QPointF(8, 8), QPointF(11, 9.5)}));
      return;
    case RowState::kConverting:  // a play triangle
      painter.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(14, 8), QPointF(4, 14)}));
      return;
    case RowState::kDone:  // a tick
      painter.setBrush(Qt::NoBrush);
      painter.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
      return;
    case RowState::kFailed:  // a cross
      painter.drawLine(QPointF(3, 3), QPointF(13, 13));
      painter.drawLine(QPointF(13, 3), QPointF(3, 13));
      return;
    case RowState::kCancelled:  // a stop square
      painter.drawRect(QRectF(3, 3, 10, 10));
      return;
    case RowState::kSkipped:  // two arrows forward
      painter.drawPolygon(QPolygonF({QPointF(1, 3), QPointF(8, 8), QPointF(1, 13)}));
      painter.drawPolygon(QPolygonF({QPointF(8, 3), QPointF(15, 8), QPointF(8, 13)}));
      return;
  }
}

}  // namespace

std::string_view StateIconName(RowState state) {
  return MarkOf(state).theme_name;
}

QPixmap PaintStateMark(RowState state, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Scaling by size/16 lets every shape use grid units: at 32 pixels the factor is 2, so the
  // 12-unit clock face spans 24 pixels and the 2-unit pen draws 4 pixels wide.
  painter.scale(size / kGrid, size / kGrid);
  const QColor colour = QColor::fromRgb(MarkOf(state).colour);
  painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(colour);
  DrawShape(painter, state);
  return pixmap;
}

QIcon StateIcon(RowState state) {
  QIcon fallback;
  for (int size : {16, 24, 32, 48}) fallback.addPixmap(PaintStateMark(state, size));
  const std::string_view name = StateIconName(state);
  // The theme names in the table are plain ASCII, so reading them as Latin-1 leaves them
  // unchanged.
  return QIcon::fromTheme(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                          fallback);
}
