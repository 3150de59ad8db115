#pragma once

// Keeps the output frame clock in step with the input clock by dropping or repeating
// pictures, scales them to the output size and encodes them.

#include "engine/engine.h"

void EncodeVideoFrame(Engine& engine, AVFormatContext& output, OutputStream& stream,
                      AVFrame& picture);

// How many times a picture is sent to the encoder (0 drops it); may move the frame index.
int VideoSendCount(OutputStream& stream, double input_time, bool variable_frame_rate);

// Drains the encoder at the end of the run.
void FlushVideo(Engine& engine, AVFormatContext& output, OutputStream& stream);
