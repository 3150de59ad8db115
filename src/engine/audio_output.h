#pragma once

// Brings decoded sound to the encoder's rate, channels and sample format, collects it into
// whole encoder frames and encodes them.

#include "engine/engine.h"

void EncodeAudio(Engine& engine, AVFormatContext& output, OutputStream& stream,
                 const AVFrame& samples);

// Encodes what is left in the stream's FIFO and drains the encoder. False when encoding
// failed.
bool FlushAudio(Engine& engine, AVFormatContext& output, OutputStream& stream);
