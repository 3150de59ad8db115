#pragma once

// One input stream's clock as a copy follows and mends it (see copied_clock.h): the record
// each input stream keeps.

#include <cstdint>

extern "C" {
#include <libavutil/avutil.h>
}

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
