#pragma once

// Brings decoded sound to the encoder's rate, channels and sample format, collects it into
// whole encoder frames and encodes them.

#include <string_view>

#include "engine/transcode_session.h"

// `joins_container`: as in SoundPlacement.
void EncodeAudio(const StreamOutput& output, SoundState& sound, std::string_view joins_container,
                 const AVFrame& samples);

// Encodes what is left in the stream's FIFO and drains the encoder. False when encoding
// failed.
bool FlushAudio(const StreamOutput& output, SoundState& sound);
