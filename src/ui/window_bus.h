#pragma once

// One window per desktop session. The first window takes a well-known name on the session bus,
// the reverse-DNS id its desktop entry and AppStream metadata go by, and serves a small object
// there; a later `tovalin FILE...` hands its files to that window instead of opening another.
// Without a session bus, or with the name out of reach, every `tovalin` has a window of its own.

#include <QDBusContext>
#include <QObject>
#include <QStringList>

class MainWindow;

// The name on the bus, which is also the object's interface.
inline constexpr char kWindowBusName[] = "example.tovalin.Tovalin";
inline constexpr char kWindowBusPath[] = "/example/tovalin/Tovalin";

// Hands `paths`, made absolute against this process's working folder, to the window that holds
// the name, which lists them and, with `convert`, converts them. False when there is no session
// bus, no window holds the name, or it did not take them in time: open a window of your own.
bool HandToOpenWindow(const QStringList& paths, bool convert);

// The window's object on the session bus. Files that come during a batch are listed when it
// ends, since the list keeps still meanwhile. Only the window's thread calls it.
class WindowBus : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "example.tovalin.Tovalin")

 public:
  explicit WindowBus(MainWindow* window);

  // Serves the object and takes the name. False without a session bus, or when another window
  // holds the name already.
  bool Serve();

 public slots:
  // Lists the files (absolute paths) in the order given, each once, and brings the window to
  // the front. With `convert`, converts just these files, as their command line asks: at once
  // when the window is idle, or after the batch in hand unless that one is cancelled. The other
  // ticked rows sit that batch out and are ticked again after it.
  Q_SCRIPTABLE void AddFiles(const QStringList& paths, bool convert);
  // The full paths of the list's rows, top to bottom (a window's own command line may have
  // given them relative to its working folder).
  Q_SCRIPTABLE QStringList ListedFiles() const;
  // Those of the ticked rows.
  Q_SCRIPTABLE QStringList TickedFiles() const;

 private:
  void BatchEnded();
  void ListHeldFiles();
  void ConvertOnly(const QStringList& paths);
  void TickAgain(const QStringList& paths);

  MainWindow* window_;
  // What came while a batch ran, for when it ends.
  QStringList held_;
  QStringList held_to_convert_;
  // Ticked rows left out of the batch started here.
  QStringList set_aside_;
};
