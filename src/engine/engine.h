#pragma once

// The engine's process-wide state, owned by the program's main (or by a test) and handed to
// every engine operation by reference.

#include <functional>
#include <string>

#include "engine/conversion_status.h"
#include "engine/job_outcome.h"
#include "engine/job_settings.h"
#include "engine/option_store.h"
#include "engine/transcode_session.h"

struct PreviewSurface;

// Shows a message a user can act on: the window as a modal error box, the command line as
// a line on standard error.
using MessageBoxFn = std::function<void(const std::string& text, const std::string& title)>;

struct Engine {
  Engine(ConversionStatus& status, PreviewSurface* preview, MessageBoxFn show_message)
      : status(status), preview(preview), show_message(std::move(show_message)) {}
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  JobSettings settings;
  OptionStore options;
  TranscodeSession session;
  JobOutcome outcome;  // of the last job
  ConversionStatus& status;
  PreviewSurface* preview;  // may be null: no preview
  MessageBoxFn show_message;

  void ShowMessage(const std::string& text, const std::string& title) const {
    if (show_message) show_message(text, title);
  }
};
