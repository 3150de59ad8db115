/*
 * Starts and stops the helper processes of a DesktopSession. The constructor first lets the
 * VirtualDisplay member come up, then starts a session bus and then a window manager on that
 * display; the destructor stops them in the reverse order. The bus has to come first because the
 * window manager's environment is given its address. Each helper is forked through PrepareHelper,
 * and every wait for a helper is bounded by kStartMs.
 */
#include "support/desktop_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// Milliseconds allowed for the bus to print its address and for the window manager to touch its
// ready file; a slower helper leaves ready() false instead of hanging the test.
constexpr int kStartMs = 20000;

// In a child between fork and exec: ends with the test's process, and keeps quiet.
void PrepareHelper() {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  const int quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, STDOUT_FILENO);
  dup2(quiet, STDERR_FILENO);
}

// The first line written to `fd` within kStartMs, without its newline.
std::string FirstLine(int fd) {
  std::string line;
  pollfd waiting{fd, POLLIN, 0};
  char letter;
  // The limit applies to each byte's wait, not to the whole line; end of file, a timeout or an
  // error ends the line with whatever was read.
  while (poll(&waiting, 1, kStartMs) == 1 && read(fd, &letter, 1) == 1 && letter != '\n') {
    line += letter;
  }
  return line;
}

void Stop(pid_t helper) {
  // Skips helpers that were never started or whose fork failed.
  if (helper <= 0) return;
  kill(helper, SIGTERM);
  // Reaps the helper so no zombie process is left behind.
  waitpid(helper, nullptr, 0);
}

}  // namespace

DesktopSession::DesktopSession() : display_(1024, 768) {
  // Without an X server nothing is started, and ready() stays false.
  if (display().empty()) return;
  StartBus();
  StartWindowManager();
}

DesktopSession::~DesktopSession() {
  Stop(window_manager_);
  Stop(bus_daemon_);
}

void DesktopSession::StartBus() {
  int address[2];
  if (pipe(address) != 0) return;
  bus_daemon_ = fork();
  if (bus_daemon_ == 0) {
    close(address[0]);
    PrepareHelper();
    // dbus-daemon writes its address to this descriptor number, which the child inherits across
    // exec.
    const std::string print_address = "--print-address=" + std::to_string(address[1]);
    const std::string listen = "--address=unix:dir=" + home_.path().string();
    execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile",
           print_address.c_str(), listen.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent closes the write end so that a daemon which dies silently gives end of file; bus_
  // then stays empty.
  close(address[1]);
  bus_ = FirstLine(address[0]);
  close(address[0]);
}

void DesktopSession::StartWindowManager() {
  // Openbox runs its start-up command once it manages the screen.
  const std::filesystem::path ready = home_ / "window-manager-ready";
  window_manager_ = fork();
  if (window_manager_ == 0) {
    PrepareHelper();
    setenv("DISPLAY", display().c_str(), 1);
    setenv("HOME", home_.path().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_.c_str(), 1);
    const std::string startup = "touch '" + ready.string() + "'";
    execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
  while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < until) {
    // The window manager has already exited and been reaped here; -1 keeps the destructor from
    // signalling a reused pid.
    if (waitpid(window_manager_, nullptr, WNOHANG) == window_manager_) {
      window_manager_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // On a timeout Openbox keeps running, not ready, until the destructor stops it.
  window_manager_ready_ = std::filesystem::exists(ready);
}
