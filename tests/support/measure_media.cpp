// Prints what a converted file shows a careful viewer: flash/beep offsets, where each stream
// starts and how far apart picture and sound lie in file order. For trying things by hand.

#include <cstdio>

#include "support/media_events.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const auto events = FindMediaEvents(argv[i]);
    if (!events) {
      std::printf("%s: cannot open\n", argv[i]);
      continue;
    }
    std::printf("%s: pictures %d from %.4f, sound from %.4f, interleave gap %.3f s\n", argv[i],
                events->pictures, events->first_picture, events->first_sound,
                LargestInterleaveGap(argv[i]));
    for (double offset : SyncOffsets(*events)) std::printf("  beep - flash %+.1f ms\n", offset * 1000);
    std::printf("  flashes:");
    for (double t : events->flashes) std::printf(" %.3f", t);
    std::printf("\n  beeps:");
    for (double t : events->beeps) std::printf(" %.4f", t);
    std::printf("\n");
  }
}
