/*
 * Splits shots into groups for one result each. The dated shots are sorted by their instant and
 * walked once, each compared with the latest shot of the open group to decide whether it opens a
 * new one. The undated shots follow, one group each, in their input order.
 */
#include "batch/shot_grouping.h"

#include <algorithm>
#include <chrono>

namespace {

bool SameLocalDay(const RecordingDate& a, const RecordingDate& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

// Whether `next` starts a group of its own after `last`, the group's latest shot so far.
bool StartsNewGroup(const GroupedShot& last, const GroupedShot& next,
                    const ShotGrouping& grouping) {
  // By day compares only the recorded year, month and day fields, so any two shots with the same
  // date fields share a group however far apart their times are.
  if (grouping.by == ShotGrouping::By::kDay) return !SameLocalDay(*last.recorded, *next.recorded);
  const auto last_end =
      last.recorded->Instant() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                     std::chrono::duration<double>(last.seconds));
  // The pause is measured from the end of the last shot, and only a longer gap splits: with 10
  // minutes, a 120-second shot at 12:00 ends at 12:02, so a shot at 12:12 joins it and one at
  // 12:12:01 starts a new group.
  return next.recorded->Instant() - last_end > std::chrono::minutes(grouping.pause_minutes);
}

}  // namespace

std::vector<std::vector<size_t>> GroupShots(const std::vector<GroupedShot>& shots,
                                            const ShotGrouping& grouping) {
  std::vector<size_t> dated;
  std::vector<std::vector<size_t>> groups;
  for (size_t index = 0; index < shots.size(); ++index) {
    if (shots[index].recorded) dated.push_back(index);
  }
  // A stable sort keeps shots with the same instant in their input order.
  std::stable_sort(dated.begin(), dated.end(), [&](size_t a, size_t b) {
    return shots[a].recorded->Instant() < shots[b].recorded->Instant();
  });
  for (const size_t index : dated) {
    // Because the shots are sorted, the group's last index is also its latest start.
    if (groups.empty() || StartsNewGroup(shots[groups.back().back()], shots[index], grouping)) {
      groups.emplace_back();
    }
    groups.back().push_back(index);
  }
  for (size_t index = 0; index < shots.size(); ++index) {
    // Undated shots come after every dated group.
    if (!shots[index].recorded) groups.push_back({index});
  }
  return groups;
}
