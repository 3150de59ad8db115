#pragma once

// Which recordings go into one result together: a card's shots grouped by the local day they
// were shot on, or into runs that no pause longer than a given one breaks. Within a group the
// shots follow in the order they were shot.

#include <cstddef>
#include <optional>
#include <vector>

#include "inspect/recording_date.h"

struct ShotGrouping {
  enum class By { kDay, kPause };
  By by = By::kDay;
  int pause_minutes = 0;  // with kPause: a longer pause between two shots starts a new group
};

struct GroupedShot {
  std::optional<RecordingDate> recorded;  // none: the shot stays a result of its own
  double seconds = 0;                     // how long it lasts
};

// Groups of positions in `shots`, each group in the order its shots were shot and the groups
// in the order of their first shots; shots without a date come last, each alone.
std::vector<std::vector<size_t>> GroupShots(const std::vector<GroupedShot>& shots,
                                            const ShotGrouping& grouping);
