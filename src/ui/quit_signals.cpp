#include "ui/quit_signals.h"

#include <pthread.h>
#include <signal.h>

#include <ctime>

#include "inspect/reading_stop.h"

namespace {

sigset_t QuitSignals() {
  sigset_t quit_set;
  sigemptyset(&quit_set);
  sigaddset(&quit_set, SIGINT);
  sigaddset(&quit_set, SIGTERM);
  sigaddset(&quit_set, SIGHUP);
  return quit_set;
}

// How often the watcher looks whether it should stop.
constexpr timespec kTick{0, 100'000'000};

// A blocked signal stays blocked across exec: a program the window starts (the file manager
// for "Open Folder", say) must be stoppable as usual.
extern "C" void UnblockInChild() {
  const sigset_t quit_set = QuitSignals();
  pthread_sigmask(SIG_UNBLOCK, &quit_set, nullptr);
}

}  // namespace

void BlockQuitSignals() {
  const sigset_t quit_set = QuitSignals();
  pthread_sigmask(SIG_BLOCK, &quit_set, nullptr);
  pthread_atfork(nullptr, nullptr, UnblockInChild);
}

QuitSignalWatcher::QuitSignalWatcher(QObject* receiver, std::function<void()> quit)
    : receiver_(receiver), quit_(std::move(quit)), watcher_([this] { Watch(); }) {}

QuitSignalWatcher::~QuitSignalWatcher() {
  stopping_ = true;
  watcher_.join();
}

void QuitSignalWatcher::Watch() {
  const sigset_t quit_set = QuitSignals();
  while (!stopping_) {
    if (sigtimedwait(&quit_set, nullptr, &kTick) < 0) continue;
    // The window's thread may be reading a large folder: it ends that first, at its next file.
    StopReading();
    QMetaObject::invokeMethod(receiver_, quit_, Qt::QueuedConnection);
  }
}
