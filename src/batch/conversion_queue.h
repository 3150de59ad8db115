#pragma once

// The window's list of recordings as values: each row with its facts, the choices it was last
// queued with and its state. Owned by the window's thread; the batch hears of it only through
// PendingRows and tells of it through BatchEvents, which the owner applies here.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_events.h"
#include "batch/pending_rows.h"

enum class RowState { kWaiting, kConverting, kDone, kFailed, kCancelled, kSkipped };

struct QueueRow {
  int id = 0;
  std::string title;
  std::filesystem::path source;
  std::vector<SourcePart> parts;
  std::string shot_date;    // as QueuedRow::shot_date
  std::string camera_make;  // as QueuedRow's
  std::string camera_model;
  std::vector<JoinedShot> joined_shots;  // as QueuedRow's
  bool ticked = true;                    // the user's mark: convert this row
  // Facts found when the row was added.
  double duration_seconds = 0.0;
  uintmax_t source_bytes = 0;
  std::string recorded;  // "2021-01-17 17:33:17+05:30"; empty: unknown
  std::string place;     // "27.5916° N, 86.5640° E, 8850 m"; empty: unknown
  std::string settings;  // what the recording is, e.g. "1920x1080i 25 (16 Mbit/s)"
  std::string problem;   // why it cannot be converted; empty: it can
  // Listed by its name, its facts still being read; the batch reads the file all the same.
  bool reading = false;

  RowState state = RowState::kWaiting;
  std::optional<ConversionChoices> queued_with;  // set when a batch takes it
  RowProgress progress;
  std::string phase;
  std::filesystem::path result;
  uintmax_t result_bytes = 0;
  double seconds_taken = 0.0;
  std::string failure;  // with kFailed
  std::string note;     // with kDone
};

class ConversionQueue {
 public:
  // Adds at the end; gives the row's id.
  int Add(QueueRow row);
  // False for a row being converted.
  bool Remove(int id);
  // Moves a row to `position`; false when either is out of range.
  bool Move(int id, int position);
  void Clear();  // all but a row being converted

  int Count() const { return static_cast<int>(rows_.size()); }
  const QueueRow& At(int position) const { return rows_[position]; }
  QueueRow& At(int position) { return rows_[position]; }
  // Position of the row; -1 when it is gone.
  int PositionOf(int id) const;
  QueueRow* Find(int id);

  // The ticked rows waiting to be converted, in list order, each now queued with `choices`.
  std::vector<QueuedRow> WaitingRows(const ConversionChoices& choices);
  // A done, failed or cancelled row waits again ("Convert Again").
  void ConvertAgain(int id);

  // The batch's events, applied on the owner's thread. Each gives the row's position, -1 when
  // the row has since been removed.
  int Apply(const RowOutcome& started_or_finished, bool finished);
  int ApplyProgress(int id, const RowProgress& progress);
  int ApplyPhase(int id, const std::string& phase);
  // The facts of a row listed while they were being read; a row the user unticked meanwhile
  // stays unticked, and one that is no recording is unticked.
  int ApplyFacts(int id, const QueueRow& read);

 private:
  std::vector<QueueRow> rows_;
  int next_id_ = 1;
};
