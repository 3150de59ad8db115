#pragma once

// Brings decoded sound to the encoder's rate, channels and sample format, collects it into
// whole encoder frames and encodes them.

#include "engine/run/transcode_session.h"

// Where the encoded sound goes.
struct SoundDestination {
  bool another_file = false;         // beside a picture in another file: see SoundPlacement
  bool hides_encoder_delay = false;  // of the container it ends up in: see ContainerFacts
};

void EncodeAudio(const EncodingTarget& output, SoundState& sound, SoundDestination destination,
                 const AVFrame& samples);

// Encodes what is left in the stream's FIFO and drains the encoder. False when encoding
// failed.
bool FlushAudio(const EncodingTarget& output, SoundState& sound);
