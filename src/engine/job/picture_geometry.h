#pragma once

// Turns the video part of a request into the working values of the video encoder: codec and
// tag, frame rate as an exact fraction, picture size and display aspect; and its rate limits.

#include <string_view>

#include "engine/job/job_settings.h"
#include "engine/job/option_store.h"

void ApplyVideoRequest(JobSettings& settings);

// The encoder's bit rate ceiling and floor, written after the target's presets.
void WriteRateLimits(int32_t video_bit_rate, OptionStore& options);

// Reads "16:9" or "1.85" into aspect_ratio; a text that reads as 0 changes nothing.
void ParseAspect(JobSettings& settings, std::string_view text);

// The sample aspect ratio that gives the working display aspect at the working size.
AVRational SampleAspectRatio(const JobSettings& settings);
