/*
 * Starts Xvfb in a forked child and reads the display number that the server writes to a pipe
 * through -displayfd; the destructor terminates that child and reaps it.
 */
#include "support/virtual_display.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kServerStartMs = 20000;

}  // namespace

VirtualDisplay::VirtualDisplay(int width, int height) {
  int ready[2];
  if (pipe(ready) != 0) return;
  server_ = fork();
  if (server_ == 0) {
    close(ready[0]);
    // A test that dies takes its server along.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const std::string fd = std::to_string(ready[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
           screen.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  std::string number;
  pollfd waiting{ready[0], POLLIN, 0};
  char digit;
  // Reads digit by digit until a newline. Each byte must arrive within kServerStartMs, and a
  // failed exec closes the write end, so read returns 0 and the name stays empty.
  while (poll(&waiting, 1, kServerStartMs) == 1 && read(ready[0], &digit, 1) == 1 &&
         digit != '\n') {
    number += digit;
  }
  close(ready[0]);
  if (!number.empty()) name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  if (server_ <= 0) return;
  kill(server_, SIGTERM);
  waitpid(server_, nullptr, 0);
}
