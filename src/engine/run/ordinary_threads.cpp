/*
 * Clears CAP_SYS_NICE from the calling thread's effective and inheritable sets when it is
 * effective; the permitted set still holds it.
 */
#include "engine/run/ordinary_threads.h"

#include <sys/capability.h>

void KeepThreadsStartedHereOrdinary() {
  cap_t rights = cap_get_proc();
  // When the thread's capabilities cannot be read, nothing changes.
  if (!rights) return;
  const cap_value_t nice_right[] = {CAP_SYS_NICE};
  cap_flag_value_t held = CAP_CLEAR;
  if (cap_get_flag(rights, CAP_SYS_NICE, CAP_EFFECTIVE, &held) == 0 && held == CAP_SET) {
    cap_set_flag(rights, CAP_EFFECTIVE, 1, nice_right, CAP_CLEAR);
    cap_set_flag(rights, CAP_INHERITABLE, 1, nice_right, CAP_CLEAR);
    cap_set_proc(rights);
  }
  cap_free(rights);
}
