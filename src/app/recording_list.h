#pragma once

// tovalin-cli --list: what each recording a file or folder gives is, and the name its result
// would get, without converting anything: a look at what a card holds.

#include <cstdio>

#include "app/cli_options.h"
#include "app/cli_sources.h"

// Writes a few lines for each source to `out`: its path, its length, date and place, its files
// when the camera split it, and the result's name as the options would give it now.
void PrintRecordingList(const std::vector<CliSource>& sources, const CliRequest& request,
                        std::FILE* out);
