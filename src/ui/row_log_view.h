#pragma once

// A row's log, the media libraries' messages while it converted, in a window of its own that
// waits for nobody: the batch and the main window go on while it is open.

#include <QString>

class QDialog;
class QWidget;

// Opens the log of the row titled `title`; the window deletes itself when closed.
QDialog* ShowRowLog(QWidget* parent, const QString& title, const QString& log);
