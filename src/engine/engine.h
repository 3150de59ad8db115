#pragma once

// The engine of one worker (the window's, tovalin-cli's, a sound step's beside the picture
// pass, or a test's). What lasts from job to job: the option store and the working values the
// design carries over, the preview and its beat, the status the monitor reads, and where
// messages go. What belongs to the running job: its request (in `settings`), its files and
// streams (`session`) and its outcome, all set anew by `RunJob`.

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
  JobOutcome outcome;  // of the running job; `RunJob` returns it
  ConversionStatus& status;
  PreviewSurface* preview;  // may be null: no preview
  MessageBoxFn show_message;

  void ShowMessage(const std::string& text, const std::string& title) const {
    if (show_message) show_message(text, title);
  }
};
