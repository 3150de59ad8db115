#pragma once

// Opens one input file of a job, takes its picture and sound parameters into the working
// values and enters it in the job's inputs with the offset that makes its time stamps start at
// zero. A file that cannot be opened is left out without a message.

#include <filesystem>
#include <vector>

#include "engine/job/job_settings.h"
#include "engine/job/option_store.h"
#include "engine/run/transcode_session.h"

void OpenInput(const OptionStore& options, JobSettings& settings, std::vector<InputFile>& inputs,
               const std::filesystem::path& path);
