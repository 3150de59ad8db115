#pragma once

// Decodes or copies one packet of one input stream into every output stream it feeds, and
// keeps the stream's clock. Without a packet it drains the decoder and flushes the encoders.

#include "engine/job/job.h"

inline constexpr int kPacketDone = 0;
inline constexpr int kPacketUndecodable = -1;
inline constexpr int kAudioFlushFailed = 1;

int ProcessPacket(Job& job, InputStream& stream, int stream_table_index, const AVPacket* packet);

// A damaged stream may claim any rate at all; a picture clock runs between these.
inline constexpr AVRational kSlowestPictureRate{1, 1};
inline constexpr AVRational kFastestPictureRate{300, 1};
inline constexpr AVRational kFallbackPictureRate{25, 1};
bool IsPlausiblePictureRate(AVRational rate);

// The rate of a video input's pictures: the decoder's, else the stream's average, else its
// real rate, the first that is plausible; 25 when none is.
AVRational PictureRate(const InputStream& input);
