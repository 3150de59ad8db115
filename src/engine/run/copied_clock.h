#pragma once

// The clock of a recording copied as it is. A copy keeps the camera's time stamps, and with
// them a damaged clock's: sound an hour from its picture, a clock that jumps or steps back.
// The copied formats follow the rules the encoded formats follow, as changes to the packets'
// time stamps: sound that starts far from the picture is placed at it, a jump is taken out (the
// stream follows on at its packets' length) and a stream keeps only a few gaps, so that a
// copied result lasts as long as its pictures. A clean recording's stamps are left as they are.

#include <cstdint>

extern "C" {
#include <libavcodec/packet.h>
}

#include "engine/run/stream_clock.h"

struct InputFile;
struct InputStream;
struct JobOutcome;
struct TranscodeSession;

// Before the first packet: sound that starts far from the picture is placed at it, and the
// job's clock starts with the picture.
void StartCopiedClocks(TranscodeSession& session, JobOutcome& outcome);

// Before the file's discontinuities are repaired: the stream's shift is added, and a jump of
// the file's offset that the stream's own clock did not make (the other stream's clock jumped)
// is left out of it. `read_dts`: the packet's as the file gave it, microseconds.
void KeepToOwnClock(const InputFile& file, InputStream& stream, int64_t read_dts, AVPacket& packet,
                    JobOutcome& outcome);

// After the last packet: what streams kept to their own clocks tells of the other's damage.
void ConfirmCopiedClocks(TranscodeSession& session, JobOutcome& outcome);

// After: a jump is taken out, and so is a gap past the few a stream keeps, and a presentation
// time far from the decoding time.
void MendCopiedStep(const InputFile& file, InputStream& stream, AVPacket& packet,
                    JobOutcome& outcome);
