#include "ui/background_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Well below the window's 0: the scheduler then gives the window's thread about ten times the
// share of a batch thread whenever both want a core.
constexpr int kBatchNiceness = 10;

}  // namespace

void LowerThisThreadsPriority() {
  // On Linux a nice value belongs to one thread, and threads started later inherit it. A
  // failure leaves the priority as it was, which only costs responsiveness.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBatchNiceness);
}
