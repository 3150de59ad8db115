// Draws the application icon at the sizes the desktop's icon theme keeps, at build time:
//   make_app_icons FOLDER   writes FOLDER/16x16/tovalin.png, 32x32 and 48x48.

#include <QDir>
#include <QGuiApplication>
#include <QString>
#include <cstdio>

#include "ui/icons.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_app_icons FOLDER\n");
    return 2;
  }
  // No display is needed to draw into an image.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  for (int size : {16, 32, 48}) {
    const QString size_folder = QStringLiteral("%1x%1").arg(size);
    if (!folder.mkpath(size_folder) ||
        !PaintAppIcon(size).save(folder.filePath(size_folder + "/tovalin.png"), "PNG")) {
      std::fprintf(stderr, "could not write the %dx%d icon\n", size, size);
      return 1;
    }
  }
  return 0;
}
