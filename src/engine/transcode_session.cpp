/*
 * Returns 0 at once, reading and changing nothing of the engine.
 */
#include "engine/transcode.h"

int RunTranscode(Engine&) {
  return 0;
}
