// Tovalin: the window. `tovalin [--convert] [--verbose] [FILE...]` opens the window with the
// files listed in the order given, or hands them to the window already open in the desktop
// session; Qt's own options (such as -platform) are honoured too.

#include <QApplication>
#include <QCommandLineParser>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>

extern "C" {
#include <libavutil/log.h>
}

#include "batch/library_log.h"
#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/media_facts.h"
#include "ui/memory_release.h"
#include "ui/quit_signals.h"
#include "ui/window_bus.h"

namespace {

struct WindowRequest {
  QStringList files;
  bool convert = false;
  bool verbose = false;
};

// Exits for --help, --version and options it does not know, as Qt's parser does.
WindowRequest ParseArguments(const QApplication& application) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Converts camcorder recordings (AVCHD .mts/.m2ts) in a window."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption convert(QStringLiteral("convert"),
                                   QStringLiteral("Start converting the listed files at once."));
  const QCommandLineOption verbose(
      QStringLiteral("verbose"),
      QStringLiteral("Write the media libraries' messages to standard error."));
  parser.addOptions({convert, verbose});
  parser.addPositionalArgument(
      QStringLiteral("FILE"),
      QStringLiteral("Recordings to list, in this order; a folder or card lists its recordings."),
      QStringLiteral("[FILE|FOLDER...]"));
  parser.process(application);
  return {parser.positionalArguments(), parser.isSet(convert), parser.isSet(verbose)};
}

int RunWindow(int argc, char** argv) {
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
  const WindowRequest request = ParseArguments(application);
  // The libraries' notes on every stream would bury what the window says about each file: each
  // row keeps them for its "Show Log", and standard error has them only when asked for.
  av_log_set_level(request.verbose ? AV_LOG_INFO : AV_LOG_FATAL);
  InstallLibraryLog();
  if (HandToOpenWindow(request.files, request.convert)) return 0;

  MainWindow window;
  const QuitSignalWatcher quit_signals(&window, [&window] { window.QuitNow(); });
  window.AddFilesInOrder(request.files);
  window.show();
  WindowBus window_bus(&window);
  window_bus.Serve();
  if (request.convert) window.ConvertWhenListed();
  return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
  // Before Qt, SDL or FFmpeg start any thread, so that every thread leaves these to the watcher.
  BlockQuitSignals();
  LimitHeldMemory();
  // A failure the code did not foresee still ends the program with a sentence and a failing
  // status, not with an abort.
  try {
    return RunWindow(argc, argv);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "tovalin: stopped by an unexpected failure: %s\n", failure.what());
  } catch (...) {
    std::fprintf(stderr, "tovalin: stopped by an unexpected failure\n");
  }
  return EXIT_FAILURE;
}
