// Tovalin: the window. The program takes no arguments of its own; Qt's (such as -platform) are
// honoured and anything else is ignored.

#include <QApplication>
#include <clocale>
#include <cstdlib>

#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/media_facts.h"
#include "ui/quit_signals.h"

int main(int argc, char** argv) {
  // Before Qt, SDL or FFmpeg start any thread, so that every thread leaves these to the watcher.
  BlockQuitSignals();
  // SDL is started with its sound part, which Tovalin never plays through: its silent driver
  // spares the desktop's sound system, and a machine without one keeps the preview.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  QApplication application(argc, argv);
  // Qt has taken the whole C locale from the environment. Numbers in option texts ("29.97")
  // are read with the C library, which must go on reading a dot as the decimal point.
  std::setlocale(LC_NUMERIC, "C");
  UseUtf8FileNames();
  QApplication::setApplicationName(QStringLiteral("Tovalin"));
  QApplication::setApplicationVersion(QStringLiteral(TOVALIN_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("tovalin"));
  QApplication::setWindowIcon(AppIcon());

  MainWindow window;
  const QuitSignalWatcher quit_signals(&window, [&window] { window.CloseWithoutAsking(); });
  window.show();
  return application.exec();
}
