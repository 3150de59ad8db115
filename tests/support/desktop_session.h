#pragma once

// A desktop session of the tests' own, standing in for a user's: a private X server on a free
// display number, a window manager on it and a private session bus. Everything goes with the
// object, and with the test's process should that end first.

#include <sys/types.h>

#include <string>

#include "support/media_probe.h"
#include "support/virtual_display.h"

class DesktopSession {
 public:
  DesktopSession();
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // ":N", or empty when no X server could be started.
  const std::string& display() const { return display_.name(); }
  // The session bus's address, or empty when no bus could be started.
  const std::string& bus() const { return bus_; }
  // The display, its window manager and the bus all run.
  bool ready() const { return !display().empty() && !bus_.empty() && window_manager_ready_; }

 private:
  void StartBus();
  void StartWindowManager();

  ScratchDir home_;
  VirtualDisplay display_;
  pid_t bus_daemon_ = -1;
  std::string bus_;
  pid_t window_manager_ = -1;
  bool window_manager_ready_ = false;
};
