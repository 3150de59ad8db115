#pragma once

// Under the preview: the file in hand with its mark, how far it has come, and the step in hand
// or the frames per second. While nothing runs it says nothing.

#include <QString>

#include "ui/window_controls.h"

class QLabel;
class QProgressBar;
class QVBoxLayout;

struct ProgressArea {
  QVBoxLayout* layout = nullptr;
  QLabel* mark = nullptr;
  QLabel* file = nullptr;  // "Processing: " and the file's title
  QLabel* percent = nullptr;
  QProgressBar* bar = nullptr;
  QLabel* phase = nullptr;
};

ProgressArea BuildProgressArea(ControlIndex& controls);

// Empty, the mark and the bar hidden, their room kept so that nothing moves when a row starts.
void ShowNothingInHand(const ProgressArea& area);
// A long title is cut in its middle and shown whole on hovering.
void ShowFileInHand(const ProgressArea& area, const QString& title);
void ShowPercent(const ProgressArea& area, int percent, const QString& text);
