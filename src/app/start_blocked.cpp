// Starts a Tovalin program with its stop signals already blocked. A program that loads Qt and
// the media libraries spends its first tenth of a second or more in the dynamic loader, before
// any code of its own can block a signal, and a Ctrl-C then ends it by the default action.
// This starter is linked statically, so that nothing is loaded before it runs: it blocks
// the signals both programs take from a watcher thread and becomes the program, which keeps
// the block across exec, as every thread it starts inherits it.
//
// The program is NAME-program beside the starter in the build folder, and in
// TOVALIN_PROGRAM_FOLDER (libexec/tovalin) relative to it once installed.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Not found, as a shell says it.
constexpr int kExitCannotStart = 127;

void BlockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int stop : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, stop);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
}

// The starter's own path, as the system knows it whatever argv[0] says.
std::string OwnPath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

}  // namespace

int main(int, char** argv) {
  BlockStopSignals();
  const std::string own = OwnPath();
  const size_t slash = own.rfind('/');
  if (slash == std::string::npos) {
    std::fprintf(stderr, "%s: cannot find where it is installed\n", argv[0]);
    return kExitCannotStart;
  }
  const std::string folder = own.substr(0, slash + 1);
  const std::string program = own.substr(slash + 1) + "-program";
  int error = 0;
  for (const std::string& candidate :
       {folder + program, folder + TOVALIN_PROGRAM_FOLDER "/" + program}) {
    execv(candidate.c_str(), argv);
    if (error == 0 || errno != ENOENT) error = errno;
  }
  std::fprintf(stderr, "%s: cannot start %s: %s\n", argv[0], program.c_str(), std::strerror(error));
  return kExitCannotStart;
}
