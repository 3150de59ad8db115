#pragma once

// What a batch tells while it runs. Every call comes from the batch's own thread and must not
// wait for another thread: the window posts each to its own thread, tovalin-cli prints it.

#include <filesystem>
#include <string>

struct RowOutcome {
  int row_id = 0;
  std::string title;
  std::filesystem::path source;
  std::filesystem::path in_making;  // the file the final pass writes, until it is in place
  std::filesystem::path output;     // the result's name, once it is in place
  bool converted = false;           // a complete file with everything the source had
  std::string recorded;             // the source's recording date, e.g. "2021-01-17 17:33:17+05:30"
  std::string place;  // where it was recorded, e.g. "27.5916° N, 86.5640° E, 8850 m"
  bool cancelled = false;
  std::string failure;  // why the row failed, in words a user can act on
  std::string note;     // something the user should know of a converted file
  std::string log;      // the media libraries' messages while it converted, when kept
  double seconds_taken = 0.0;
};

struct RowProgress {
  int percent = 0;
  int frames_per_second = 0;
};

class BatchEvents {
 public:
  virtual ~BatchEvents() = default;

  // The row is taken from the waiting rows; `row.in_making` names the file it will write.
  virtual void RowStarted(const RowOutcome& /*row*/) {}
  // The step in hand, e.g. "Reading the sound".
  virtual void RowPhase(int /*row_id*/, const std::string& /*phase*/) {}
  // A few times a second while a pass reads the recording.
  virtual void RowProgressed(int /*row_id*/, const RowProgress& /*progress*/) {}
  // A message of the media libraries a user can act on, with its heading (e.g. "Error").
  virtual void Message(int /*row_id*/, const std::string& /*text*/, const std::string& /*title*/) {}
  virtual void RowFinished(const RowOutcome& /*row*/) {}
};
