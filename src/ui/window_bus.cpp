#include "ui/window_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <utility>

#include "ui/file_list.h"
#include "ui/main_window.h"
#include "ui/window_ids.h"

namespace {

constexpr char kClosingError[] = "example.tovalin.Tovalin.Error.Closing";

// The open window answers from its event loop, which a batch leaves free. One that takes
// longer is stuck, and its user is better served by a window of their own.
constexpr int kAnswerMs = 5000;

QString FullPath(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QStringList FullPaths(const QStringList& paths) {
  QStringList full;
  for (const QString& path : paths) full << FullPath(path);
  return full;
}

}  // namespace

bool HandToOpenWindow(const QStringList& paths, bool convert) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kWindowBusName), QString::fromLatin1(kWindowBusPath),
      QString::fromLatin1(kWindowBusName), QStringLiteral("AddFiles"));
  call << FullPaths(paths) << convert;
  // Only a window that is open already: the bus must not start one.
  call.setAutoStartService(false);
  return bus.call(call, QDBus::Block, kAnswerMs).type() == QDBusMessage::ReplyMessage;
}

WindowBus::WindowBus(MainWindow* window) : window_(window) {
  connect(window_, &MainWindow::BatchEnded, this, &WindowBus::BatchEnded);
}

bool WindowBus::Serve() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // The object first: a caller that finds the name finds the object behind it.
  return bus.registerObject(QString::fromLatin1(kWindowBusPath), this,
                            QDBusConnection::ExportScriptableSlots) &&
         bus.registerService(QString::fromLatin1(kWindowBusName));
}

void WindowBus::AddFiles(const QStringList& paths, bool convert) {
  // A closing window would drop the files; the caller opens a window of its own instead.
  if (!window_->isVisible()) {
    if (calledFromDBus()) {
      sendErrorReply(QString::fromLatin1(kClosingError), QStringLiteral("The window is closing."));
    }
    return;
  }
  held_ += paths;
  if (convert) held_to_convert_ += paths;
  // Probing many files takes a while, and the caller waits only for the answer.
  if (!window_->IsConverting()) {
    QMetaObject::invokeMethod(this, &WindowBus::ListHeldFiles, Qt::QueuedConnection);
  }
  window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window_->raise();
  window_->activateWindow();
}

QStringList WindowBus::ListedFiles() const {
  const FileList& list = *window_->file_list();
  QStringList paths;
  for (int row = 0; row < list.RowCount(); ++row)
    paths << FullPath(list.RowText(row, column::kPath));
  return paths;
}

QStringList WindowBus::TickedFiles() const {
  const FileList& list = *window_->file_list();
  QStringList paths;
  for (int row = 0; row < list.RowCount(); ++row) {
    if (list.RowImage(row) == kRowChecked) paths << FullPath(list.RowText(row, column::kPath));
  }
  return paths;
}

void WindowBus::BatchEnded() {
  TickAgain(std::exchange(set_aside_, {}));
  // Whoever cancelled the batch wants nothing more converted now; the files are still listed.
  if (window_->status().cancel_batch) held_to_convert_.clear();
  if (!held_.isEmpty()) {
    QMetaObject::invokeMethod(this, &WindowBus::ListHeldFiles, Qt::QueuedConnection);
  }
}

void WindowBus::ListHeldFiles() {
  // The window may have started a batch, or closed, since the files came.
  if (window_->IsConverting() || !window_->isVisible()) return;
  window_->AddFilesInOrder(std::exchange(held_, {}));
  const QStringList to_convert = std::exchange(held_to_convert_, {});
  if (!to_convert.isEmpty()) ConvertOnly(to_convert);
}

void WindowBus::ConvertOnly(const QStringList& paths) {
  FileList& list = *window_->file_list();
  QList<int> wanted;
  for (const QString& path : paths) wanted << list.RowOf(path);
  for (int row = 0; row < list.RowCount(); ++row) {
    if (wanted.contains(row) || list.RowImage(row) != kRowChecked) continue;
    set_aside_ << list.RowText(row, column::kPath);
    list.SetRowImage(row, kRowUnchecked);
  }
  window_->RunCommand(control::kConvert);
  // Refused for want of room: no batch will end to tick them again.
  if (!window_->IsConverting()) TickAgain(std::exchange(set_aside_, {}));
}

void WindowBus::TickAgain(const QStringList& paths) {
  FileList& list = *window_->file_list();
  for (const QString& path : paths) {
    if (const int row = list.RowOf(path); row >= 0) list.SetRowImage(row, kRowChecked);
  }
}
