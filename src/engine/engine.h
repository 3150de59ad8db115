#pragma once

// The engine of one worker (the window's, tovalin-cli's, a sound step's beside the picture
// pass, or a test's): what lasts from job to job on it. The option store, the working values
// the design carries over, the preview and its beat, the status the monitor reads, and where
// messages go. Everything of one job (its request and plan, its files and streams, its
// outcome) belongs to the job that `RunJob` builds, and ends with it.

#include <functional>
#include <string>

#include "engine/conversion_status.h"
#include "engine/job_settings.h"
#include "engine/option_store.h"
#include "engine/preview_picture.h"

// Shows a message a user can act on: the window as a modal error box, the command line as
// a line on standard error.
using MessageBoxFn = std::function<void(const std::string& text, const std::string& title)>;

struct Engine {
  Engine(ConversionStatus& status, PreviewSurface* preview, MessageBoxFn show_message)
      : status(status), show_message(std::move(show_message)) {
    this->preview.surface = preview;
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The working values, as the last job left them, and that job's request; each job starts
  // from them and hands them back.
  JobSettings settings;
  OptionStore options;
  ConversionStatus& status;
  PicturePreview preview;
  MessageBoxFn show_message;

  void ShowMessage(const std::string& text, const std::string& title) const {
    if (show_message) show_message(text, title);
  }
};
