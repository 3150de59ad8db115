#include "engine/run/run_signals.h"

#include <atomic>
#include <csignal>
#include <mutex>

namespace {

// The process's one true global: written by the signal handler, read by every run.
std::atomic<int> received_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void RememberSignal(int number) {
  received_signal.store(number);
}

// Runs may overlap (the sound of a file is made beside its picture): the first to start
// installs the handlers, the last to end puts the earlier ones back.
struct SignalHandlerUsers {
  std::mutex lock;
  int count = 0;
  struct sigaction previous_interrupt {};
  struct sigaction previous_termination {};
};

SignalHandlerUsers& HandlerUsers() {
  static SignalHandlerUsers users;
  return users;
}

}  // namespace

SignalHandlersInstalled::SignalHandlersInstalled() {
  SignalHandlerUsers& users = HandlerUsers();
  const std::lock_guard guard(users.lock);
  if (users.count++ > 0) return;
  struct sigaction action {};
  action.sa_handler = RememberSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &users.previous_interrupt);
  sigaction(SIGTERM, &action, &users.previous_termination);
}

SignalHandlersInstalled::~SignalHandlersInstalled() {
  SignalHandlerUsers& users = HandlerUsers();
  const std::lock_guard guard(users.lock);
  if (--users.count > 0) return;
  sigaction(SIGINT, &users.previous_interrupt, nullptr);
  sigaction(SIGTERM, &users.previous_termination, nullptr);
}

bool SignalReceived() {
  return received_signal.load() != 0;
}

bool StopAsked(const ConversionStatus& status) {
  return status.abort_job.load() || status.cancel_batch.load();
}

bool ShouldStop(const ConversionStatus& status) {
  return SignalReceived() || StopAsked(status);
}
