// The README's pictures of the window: a batch under way, one good recording converting and a
// text file named .MTS failed with its reason. Run by scripts/screenshots; takes the clip to
// convert, the folder to work in and the PNG to write. QT_SCALE_FACTOR=2 makes the large one.

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ui/file_list.h"
#include "ui/main_window.h"
#include "ui/media_facts.h"
#include "ui/window_ids.h"

namespace {

// How far the good recording has come when the picture is taken.
constexpr int kPercentShown = 40;

// The options a user after small files for the web would pick, results in a folder of their own.
WindowSetup ScreenshotSetup(const std::filesystem::path& folder) {
  const std::filesystem::path results = folder / "Converted";
  std::filesystem::create_directories(results);
  WindowSetup setup;
  setup.settings.path = folder / "settings.ini";
  std::ofstream(setup.settings.path)
      << "[output]\npath=" << results.string()
      << "\nsavemode=1\nformat=MP4 H.264\nsize=1280x720\naudiobitrate=128\n"
         "[general]\nfirstlaunch=1\n";
  setup.services.notify = [](const QString&, const QString&) {};
  setup.services.notify_result = nullptr;
  setup.services.show_progress = nullptr;
  setup.services.confirm_stop = [](QWidget*) { return true; };
  return setup;
}

// The two rows: a text file that a camcorder's name does not make a recording, and a clip.
QStringList PlaceRecordings(const std::filesystem::path& clip,
                            const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "AVCHD");
  const std::filesystem::path text = folder / "AVCHD" / "00041.MTS";
  std::ofstream(text) << "Shopping list: milk, bread, tape for the camcorder\n";
  const std::filesystem::path recording = folder / "AVCHD" / "00042.MTS";
  std::filesystem::copy_file(clip, recording, std::filesystem::copy_options::overwrite_existing);
  return {QString::fromStdString(text.string()), QString::fromStdString(recording.string())};
}

int DonePercent(const QString& done) {
  return done.section(' ', 0, 0).toInt();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: window_screenshots CLIP FOLDER PICTURE.png\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  UseUtf8FileNames();
  const std::filesystem::path folder = argv[2];
  const QString picture = QString::fromLocal8Bit(argv[3]);

  MainWindow window(ScreenshotSetup(folder));
  window.resize(1280, 800);
  window.show();
  // Kept settings take no 0 for the video bit rate: constant quality is picked each time.
  qobject_cast<QLineEdit*>(window.Control(control::kVideoBitRate))->setText("0");
  window.AddFilesInOrder(PlaceRecordings(argv[1], folder));
  while (window.file_list()->IsReading()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  // The window lists the text file unticked, saying why; ticked anyway, its row fails.
  window.file_list()->SetRowImage(0, kRowChecked);

  int status = 1;
  bool started = false;
  QTimer look;
  look.setInterval(100);
  QObject::connect(&look, &QTimer::timeout, [&] {
    FileList& list = *window.file_list();
    if (!window.IsConverting()) {
      if (started) {  // refused, or over before the picture could be taken
        std::fprintf(stderr, "window_screenshots: the batch ended before its picture\n");
        application.exit(1);
        return;
      }
      // Once the recording's estimate is known: its sample is converted first.
      const QString estimate = list.RowText(1, column::kEstimate);
      if (!estimate.isEmpty() && estimate != QStringLiteral("…")) {
        started = true;
        window.RunCommand(control::kConvert);
      }
      return;
    }
    const bool failed = list.RowText(0, column::kDone).startsWith(QStringLiteral("Failed"));
    if (!failed || DonePercent(list.RowText(1, column::kDone)) < kPercentShown) return;
    look.stop();
    list.setFocus();
    qobject_cast<QLineEdit*>(window.Control(control::kOutputFolder))->deselect();
    status = window.grab().save(picture, "PNG", 0) ? 0 : 1;
    window.CloseWithoutAsking();
    application.quit();
  });
  look.start();
  application.exec();
  return status;
}
