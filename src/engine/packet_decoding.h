#pragma once

// Decodes or copies one packet of one input stream into every output stream it feeds, and
// keeps the stream's clock. Without a packet it drains the decoder and flushes the encoders.

#include "engine/engine.h"

inline constexpr int kPacketDone = 0;
inline constexpr int kPacketUndecodable = -1;
inline constexpr int kAudioFlushFailed = 1;

int ProcessPacket(Engine& engine, InputStream& stream, int stream_table_index,
                  const AVPacket* packet);
