/*
 * Turns dialog units into pixels from a font's measured average character width and height,
 * rounding as MulDiv does, so that laid-out rectangles and sizes scale with the font.
 */
#include "ui/dialog_units.h"

#include <QFontMetrics>
#include <QString>

namespace {

// a * b / c rounded to the nearest whole number, halves away from zero, as MulDiv does.
int MulDiv(int a, int b, int c) {
  const long long product = static_cast<long long>(a) * b;
  const long long half = c / 2;
  return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

int DialogUnits::X(int units) const {
  return MulDiv(units, average_width, 4);
}

int DialogUnits::Y(int units) const {
  return MulDiv(units, average_height, 8);
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
  return QRect(X(x), Y(y), X(width), Y(height));
}

QSize DialogUnits::Size(int width, int height) const {
  return QSize(X(width), Y(height));
}

DialogUnits DialogUnitsFor(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters_width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Halving and rounding the per-letter width of 26 gives the width over 52, rounded: 364 pixels
  // of letters gives 364 / 26 = 14, then (14 + 1) / 2 = 7, and X(10) = (70 + 2) / 4 = 18.
  return {(letters_width / 26 + 1) / 2, metrics.height()};
}
