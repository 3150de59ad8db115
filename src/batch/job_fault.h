#pragma once

// What a finished job means for its row, in words a user can act on.

#include <filesystem>
#include <string>

#include "engine/job/job_outcome.h"

// Why a job that did not make its file fails the row; `source_fault` stands for every fault
// of the recording itself. Empty for a job that made its file. `folder`: where the job wrote,
// named in a fault of the file system.
std::string JobFault(const JobOutcome& job, const std::string& folder, const char* source_fault);

// A file system's fault in a folder: "disk full in FOLDER", "cannot write here: FOLDER".
std::string FolderFault(const std::string& reason, const std::string& folder);

// How the folder for intermediate files is named in a fault.
std::string IntermediateFolderName(const std::filesystem::path& folder);

inline constexpr char kPictureUnreadable[] = "the recording has no picture that can be decoded";
inline constexpr char kSoundUnreadable[] = "the recording's sound cannot be decoded";
