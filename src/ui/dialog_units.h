#pragma once

// Dialog templates give positions and sizes in dialog units, which follow the dialog's font: a
// horizontal unit is a quarter of the font's average character width, a vertical unit an
// eighth of its height. Turning them into pixels the way the window system does keeps the
// windows' proportions whatever font the desktop uses.

#include <QFont>
#include <QRect>
#include <QSize>

struct DialogUnits {
  int average_width = 4;   // pixels of the font's average character
  int average_height = 8;  // pixels of the font's height

  int X(int units) const;
  int Y(int units) const;
  QRect Rect(int x, int y, int width, int height) const;
  QSize Size(int width, int height) const;
};

// The units of a dialog laid out in `font`. The average width is that of the 52 Latin letters,
// rounded the way the window system rounds it.
DialogUnits DialogUnitsFor(const QFont& font);
