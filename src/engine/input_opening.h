#pragma once

// Opens one input file of a job, takes its picture and sound parameters into the working
// values and enters it in the job's input table with the offset that makes its time stamps
// start at zero. A file that cannot be opened is left out without a message.

#include <filesystem>
#include <string>

#include "engine/engine.h"

void OpenInput(Engine& engine, const std::filesystem::path& path);

// The URL under which the libraries open a local file: never read as another protocol.
std::string LocalFileUrl(const std::filesystem::path& path);
