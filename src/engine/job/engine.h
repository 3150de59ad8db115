#pragma once

// The engine of one worker (the window's, tovalin-cli's, a sound step's beside the picture
// pass, or a test's): what lasts from job to job on it. Its settings (the threads its jobs
// use), the option store, the preview and its beat, the status the monitor reads, where
// messages go, and the encoders a stopped job left closing. Everything of one job (its
// request and plan, its files and streams, its outcome) belongs to the job that `RunJob`
// builds, and ends with it.

#include <functional>
#include <string>

#include "engine/run/abandoned_encoders.h"
#include "engine/job/conversion_status.h"
#include "engine/job/engine_settings.h"
#include "engine/job/option_store.h"
#include "engine/picture/preview_picture.h"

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

  EngineSettings settings;
  OptionStore options;
  ConversionStatus& status;
  PicturePreview preview;
  MessageBoxFn show_message;
  // The encoders of a stopped job, still ending the pictures they held.
  AbandonedEncoders abandoned_encoders;

  void ShowMessage(const std::string& text, const std::string& title) const {
    if (show_message) show_message(text, title);
  }
};
