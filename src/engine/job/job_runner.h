#pragma once

// The engine's entry points: prepare it once, then run a job at a time.

#include <memory>

#include "engine/job/engine.h"
#include "engine/job/job_request.h"

// Registers the libraries' devices and builds the engine with its option store.
std::unique_ptr<Engine> InitEngine(ConversionStatus& status, PreviewSurface* preview = nullptr,
                                   MessageBoxFn show_message = {});

// Runs one job: opens its inputs, works out its plan, makes its output and converts into it.
// What the job did, and why it failed if it did, is in the outcome.
JobOutcome RunJob(Engine& engine, const JobRequest& request);
