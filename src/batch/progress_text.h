#pragma once

// How far a pass is, as numbers and as the texts the window and tovalin-cli show.

#include <cstdint>
#include <string>

#include "engine/job/conversion_status.h"

// The whole percentage read so far; the last stretch of a file reads 100.
int ProgressPercentage(int64_t read_position, int64_t input_size);
// Pictures decoded a second since the job started.
int FramesPerSecond(ConversionStatus& status);

std::string PercentageText(int percentage);
std::string StatisticsText(int frames_per_second);
