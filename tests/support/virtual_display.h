#pragma once

// An Xvfb of our own on a free display number, standing in for the desktop in the tests that
// need a real X server. It tells its number once it accepts clients, and goes with the object.

#include <sys/types.h>

#include <string>

class VirtualDisplay {
 public:
  // A screen of `width` x `height` pixels at 24 bits.
  VirtualDisplay(int width, int height);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", or empty when no server could be started in time.
  const std::string& name() const { return name_; }

 private:
  pid_t server_ = -1;
  std::string name_;
};
