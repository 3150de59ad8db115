#pragma once

// The rows a running batch has yet to take, in order. The window changes them while the batch
// runs (rows added, removed, moved); the batch's thread takes the first each time it is free.
// Guarded by a lock of its own: neither side waits for the other's event loop.

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/conversion_choices.h"
#include "engine/job/job_request.h"

// A shot joined after a row's own into its one result, in the order they follow.
struct JoinedShot {
  std::filesystem::path source;
  std::vector<SourcePart> parts;  // a shot the camera split; empty: `source` is all of it
  std::string shot_date;          // from a card's playlist, as a row's
};

// A row as the batch converts it: the recording and the choices it was queued with.
struct QueuedRow {
  int id = 0;
  std::string title;
  std::filesystem::path source;
  std::vector<SourcePart> parts;  // a recording the camera split; empty: `source` is all of it
  std::string shot_date;  // from a card's playlist ("2021-01-17T17:33:17+05:30"); empty: none
  // The camera as the card names it (a clip's sidecar); empty: unknown. A maker the picture
  // stream names comes first.
  std::string camera_make;
  std::string camera_model;
  ConversionChoices choices;
  // Shots that follow the row's own in one result, a chapter each; empty: the row's result is
  // its recording alone.
  std::vector<JoinedShot> joined_shots;
};

class PendingRows {
 public:
  PendingRows() = default;
  explicit PendingRows(std::vector<QueuedRow> rows) : rows_(std::move(rows)) {}

  // The waiting rows as they now stand; any the batch has already taken are left out.
  void Replace(std::vector<QueuedRow> rows);
  // False when the batch has already taken the row: it can no longer be withdrawn.
  bool Withdraw(int id);
  bool Taken(int id) const;
  // The first waiting row, now taken; none when no row waits.
  std::optional<QueuedRow> Take();
  // No further row is taken: a batch being stopped ends with the row in hand.
  void Clear();
  // No further row is taken, though rows stay and may still be replaced: the batch ends
  // after the row in hand, and the rows it leaves wait for the next.
  void StopAfterTaken();

 private:
  mutable std::mutex lock_;
  std::vector<QueuedRow> rows_;
  std::set<int> taken_;
  bool stop_after_taken_ = false;
};
