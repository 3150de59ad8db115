#pragma once

// SIGINT, SIGTERM and SIGHUP (Ctrl-C, a polite kill, the terminal going away) for the window
// program: they close the window as its close box does, rather than end the process in the
// middle of a conversion. They are blocked in every thread and taken by a watcher thread of
// their own, so that no signal handler, the engine's included, ever sees them.

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

// Blocks the three signals in the calling thread and in every thread it starts afterwards.
// Call first thing in main, before any library starts a thread.
void BlockQuitSignals();

// Waits for the three signals (which BlockQuitSignals must have blocked) and runs `quit` on the
// thread of `receiver` for each one. Stops waiting when destroyed.
class QuitSignalWatcher {
 public:
  QuitSignalWatcher(QObject* receiver, std::function<void()> quit);
  ~QuitSignalWatcher();
  QuitSignalWatcher(const QuitSignalWatcher&) = delete;
  QuitSignalWatcher& operator=(const QuitSignalWatcher&) = delete;

 private:
  void Watch();

  QObject* receiver_;
  std::function<void()> quit_;
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};
