#pragma once

// One job while it runs. `RunJob` builds it from the request and the engine's lasting state,
// owns it, and ends it when it returns the outcome: its settings (the request, its threads and
// the working values), its files and streams, and its outcome.

#include "engine/job/conversion_status.h"
#include "engine/job/job_outcome.h"
#include "engine/job/job_settings.h"
#include "engine/job/option_store.h"
#include "engine/picture/preview_picture.h"
#include "engine/run/transcode_session.h"

struct Job {
  JobSettings settings;
  OptionStore& options;
  ConversionStatus& status;
  PicturePreview& preview;
  TranscodeSession session;
  JobOutcome outcome;
};
