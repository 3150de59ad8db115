/*
 * Builds the progress area: a row with a mark, the file being converted and its percentage, then a
 * progress bar and a line for the current conversion step. Each widget is registered with the
 * ControlIndex through Named. ShowNothingInHand empties the area and hides the mark and bar
 * without giving up their room. ShowFileInHand shows them again with the file's title, and
 * ShowPercent moves the bar and sets the percent text.
 */
#include "ui/progress_area.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "ui/icons.h"
#include "ui/window_ids.h"

namespace {

QLabel* PlainLabel(int id, ControlIndex& controls, const char* accessible) {
  auto* label = Named(new QLabel, id, controls, accessible);
  // File names are shown as they are, never read as markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A hidden widget normally gives up its space in a layout. Keeping it means that showing or hiding
// the mark and bar does not shift the rows around them.
void KeepRoomWhenHidden(QWidget* widget) {
  QSizePolicy policy = widget->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  widget->setSizePolicy(policy);
}

}  // namespace

ProgressArea BuildProgressArea(ControlIndex& controls) {
  ProgressArea area;
  area.mark = Named(new QLabel, control::kProgressIcon, controls, "File in hand");
  area.mark->setPixmap(GreenSquareImage());
  // Mouse clicks pass through the mark to the widget beneath it.
  area.mark->setAttribute(Qt::WA_TransparentForMouseEvents);
  KeepRoomWhenHidden(area.mark);
  area.file = PlainLabel(control::kProcessing, controls, "File in hand");
  // Its width follows the window, not the title: a long title is cut to it.
  area.file->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  area.percent = PlainLabel(control::kPercent, controls, "Percent done");
  area.percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  area.bar =
      Named(new QProgressBar, control::kProgressBar, controls, "Progress of the file in hand");
  // The range 0 to 100 lets a percentage be set on the bar as it is.
  area.bar->setRange(0, 100);
  area.bar->setTextVisible(false);
  KeepRoomWhenHidden(area.bar);
  area.phase = PlainLabel(control::kPhase, controls, "Conversion step");
  area.phase->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto* file_row = new QHBoxLayout;
  file_row->addWidget(area.mark);
  file_row->addWidget(area.file, 1);
  file_row->addWidget(area.percent);
  area.layout = new QVBoxLayout;
  area.layout->addLayout(file_row);
  area.layout->addWidget(area.bar);
  area.layout->addWidget(area.phase);
  // The area starts empty, since no file is in hand yet.
  ShowNothingInHand(area);
  return area;
}

void ShowNothingInHand(const ProgressArea& area) {
  area.mark->hide();
  area.file->clear();
  area.file->setToolTip(QString());
  area.percent->clear();
  area.bar->setValue(0);
  area.bar->hide();
}

void ShowFileInHand(const ProgressArea& area, const QString& title) {
  area.mark->show();
  area.bar->show();
  const QString text = QStringLiteral("Processing: ") + title;
  // The text is cut in the middle to the label's present width, so both "Processing:" and the end
  // of the title stay readable. The tooltip carries the full text only when something was cut.
  const QString shown =
      area.file->fontMetrics().elidedText(text, Qt::ElideMiddle, area.file->width());
  area.file->setText(shown);
  area.file->setToolTip(shown == text ? QString() : text);
}

void ShowPercent(const ProgressArea& area, int percent, const QString& text) {
  area.bar->setValue(percent);
  area.percent->setText(text);
}
