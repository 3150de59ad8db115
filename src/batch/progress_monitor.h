#pragma once

// While a video pass runs, refreshes the progress bar, the percentages and the frames per
// second about eleven times a second, from the shared status alone.

#include <cstdint>
#include <string>

#include "batch/controls.h"
#include "engine/conversion_status.h"

// Runs until `monitor_running` is found false. Meant as a thread of its own.
void ProgressMonitor(ConversionStatus& status, Controls& controls);

// The whole percentage read so far; the last stretch of a file reads 100.
int ProgressPercentage(int64_t read_position, int64_t input_size);

std::string PercentageText(int percentage);
std::string StatisticsText(int frames_per_second);
