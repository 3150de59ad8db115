/*
 * Merges several queue rows into one row whose shots play in shooting order: rows are sorted by
 * parsed date, each later row adds its own shot and any shots already joined to it, and the
 * earliest row holds them all.
 */
#include "batch/joined_rows.h"

#include <algorithm>
#include <string>

#include "inspect/recording_date.h"

namespace {

// A row's date as the list shows it, "2021-01-17 17:33:17+05:30".
std::optional<RecordingDate> DateOfRow(const QueueRow& row) {
  std::string iso = row.recorded;
  // ParseIsoDate needs a 'T' between date and time, so the list's space at position 10 is swapped;
  // shorter text passes through unchanged.
  if (iso.size() > 10 && iso[10] == ' ') iso[10] = 'T';
  return ParseIsoDate(iso);
}

bool ShotEarlier(const QueueRow& a, const QueueRow& b) {
  const std::optional<RecordingDate> date_a = DateOfRow(a);
  const std::optional<RecordingDate> date_b = DateOfRow(b);
  // Only a dated row before an undated one counts as earlier; two undated rows compare equal, so
  // stable_sort keeps their given order.
  if (!date_a || !date_b) return date_a.has_value() && !date_b.has_value();
  return date_a->Instant() < date_b->Instant();
}

// The shots a row stands for, itself first.
std::vector<JoinedShot> ShotsOf(const QueueRow& row) {
  std::vector<JoinedShot> shots{{row.source, row.parts, row.shot_date}};
  shots.insert(shots.end(), row.joined_shots.begin(), row.joined_shots.end());
  return shots;
}

}  // namespace

std::optional<QueueRow> JoinedRow(std::vector<QueueRow> rows) {
  if (rows.size() < 2) return std::nullopt;
  for (const QueueRow& row : rows) {
    if (!row.problem.empty()) return std::nullopt;
  }
  std::stable_sort(rows.begin(), rows.end(), ShotEarlier);
  QueueRow joined = rows.front();
  for (size_t index = 1; index < rows.size(); ++index) {
    const std::vector<JoinedShot> shots = ShotsOf(rows[index]);
    joined.joined_shots.insert(joined.joined_shots.end(), shots.begin(), shots.end());
    joined.duration_seconds += rows[index].duration_seconds;
    joined.source_bytes += rows[index].source_bytes;
  }
  // A row joined again counts the shots it already stood for.
  const std::string own_title = rows.front().joined_shots.empty()
                                    ? rows.front().title
                                    : rows.front().source.filename().string();
  // Three rows never joined before give two joined shots, so the title reads "TITLE and 2 more".
  joined.title = own_title + " and " + std::to_string(joined.joined_shots.size()) + " more";
  joined.state = RowState::kWaiting;
  return joined;
}
