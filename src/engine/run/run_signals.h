#pragma once

// How a run hears that it is to stop: an interrupt or termination signal, or a cancel.

#include "engine/job/conversion_status.h"

// The run's interrupt and termination handlers, in place for as long as any run lives;
// whatever handled the signals before comes back after the last.
class SignalHandlersInstalled {
 public:
  SignalHandlersInstalled();
  ~SignalHandlersInstalled();
  SignalHandlersInstalled(const SignalHandlersInstalled&) = delete;
  SignalHandlersInstalled& operator=(const SignalHandlersInstalled&) = delete;
};

// True once an interrupt or termination signal reached a run's handler.
bool SignalReceived();

// The job was aborted or the batch cancelled, from another thread.
bool StopAsked(const ConversionStatus& status);

// Stop asked, or interrupted: a long piece of work stops at its next step.
bool ShouldStop(const ConversionStatus& status);
