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
#include <libavutil/avutil.h>
}

struct InputFile;
struct InputStream;
struct JobOutcome;
struct TranscodeSession;

// One input stream's clock as its packets are read, microseconds.
struct StreamClock {
  // Added to every packet of the stream: where its own clock was placed, and the jumps taken
  // out so far.
  int64_t shift = 0;
  int64_t last_read_dts = AV_NOPTS_VALUE;  // the last packet's, as the file gave it
  int64_t last_dts = AV_NOPTS_VALUE;       // the last packet's, as it was passed on
  int64_t last_length = 0;                 // of the last packet; 0: not told
  int64_t usual_step = 0;        // the last step between two packets that was no gap; 0: none yet
  int64_t last_file_offset = 0;  // the file's offset when the last packet was passed on
  // The stream's own clock went on from the last packet, whatever the file's offset did.
  bool follows = true;
  int64_t last_jump = AV_NOPTS_VALUE;  // where the stream's own clock last jumped, as read
  // How far the file's offset moved while this stream kept to its own clock, since when (as
  // read): until its own clock jumps too, or a moment has passed, it may be a join.
  int64_t kept_apart = 0;
  int64_t kept_since = AV_NOPTS_VALUE;
  // How much later than it is decoded the last packet that made sense was shown.
  int64_t composition = 0;
  int gaps = 0;  // gaps kept so far
};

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
