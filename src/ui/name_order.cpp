#include "ui/name_order.h"

#include <QFileInfo>
#include <algorithm>

namespace {

// The run of digits starting at `at`, without its leading zeros.
QStringView DigitRun(QStringView text, qsizetype& at) {
  const qsizetype start = at;
  while (at < text.size() && text[at].isDigit()) ++at;
  QStringView run = text.sliced(start, at - start);
  while (run.size() > 1 && run.front() == u'0') run = run.sliced(1);
  return run;
}

}  // namespace

// QCollator's numeric mode would do this, but only where Qt was built with ICU and the
// locale in use has a collation; file managers order names so on every desktop.
int CompareNames(QStringView a, QStringView b) {
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      const QStringView left = DigitRun(a, i);
      const QStringView right = DigitRun(b, j);
      if (left.size() != right.size()) return left.size() < right.size() ? -1 : 1;
      if (const int order = left.compare(right); order != 0) return order;
      continue;
    }
    const char32_t left = a[i].toCaseFolded().unicode();
    const char32_t right = b[j].toCaseFolded().unicode();
    if (left != right) return left < right ? -1 : 1;
    ++i;
    ++j;
  }
  return (a.size() - i > 0) - (b.size() - j > 0);
}

QStringList InNameOrder(QStringList paths) {
  std::stable_sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
    return CompareNames(QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
  });
  return paths;
}
