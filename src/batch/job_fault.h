#pragma once

// What a finished job means for its row, in words a user can act on.

#include <string>

#include "engine/job_outcome.h"

// Why a job that did not make its file fails the row; `source_fault` stands for every fault
// of the recording itself. Empty for a job that made its file. `in_temporary`: the job wrote
// into the folder for intermediate files.
std::string JobFault(const JobOutcome& job, bool in_temporary, const char* source_fault);

inline constexpr char kPictureUnreadable[] = "the recording has no picture that can be decoded";
inline constexpr char kSoundUnreadable[] = "the recording's sound cannot be decoded";
