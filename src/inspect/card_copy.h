#pragma once

// A verified copy of a whole card, made before the card is wiped: every file and folder, with
// their times, into a folder named by the card's first and last shot days (card_days.h) inside
// the destination. Each file is written under a temporary name, flushed to the disk, dropped
// from the page cache and read back from the disk, and renamed to its own name only when what
// was read back has the SHA-256 of what was read from the card; the manifest (copy_manifest.h)
// then lists it. A copy that stopped, for whatever reason, continues when started again: a file
// already listed, of the card's size and time, is not copied again, and a file in the
// destination that is not the card's is never overwritten, only reported. Nothing on the card
// is written or removed; files are opened for reading only, without touching their access
// times where the system allows.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct CardCopyProgress {
  uint64_t bytes_done = 0;  // of the card's bytes, copied and read back; half for each
  uint64_t bytes_total = 0;
  uint64_t bytes_this_run = 0;  // of `bytes_done`, those not copied by an earlier run: the speed
  size_t files_done = 0;
  size_t files_total = 0;
  double seconds = 0;          // since the copy started
  std::filesystem::path file;  // in hand, inside the card
};

struct CardCopyEvents {
  // Now and then while bytes move, and after each file; on one of the copy's threads, one
  // call at a time.
  std::function<void(const CardCopyProgress&)> progress;
  // Asked between blocks: true ends the copy at once, the file in hand left to the next run.
  std::function<bool()> stop_asked;
};

struct CardCopyOutcome {
  bool ok = false;                    // every file is in the copy, verified and listed
  std::filesystem::path destination;  // DEST/"2024-06-01 – 2024-06-03"; empty: none chosen
  size_t files_copied = 0;            // copied and verified by this run
  size_t files_kept = 0;              // in the copy already, verified by an earlier run
  uint64_t bytes_copied = 0;
  std::vector<std::string> problems;  // each file that was not copied, and why
  std::string failure;                // what ended the copy early; empty when it ran through
  bool stopped = false;               // ended because a stop was asked
};

CardCopyOutcome CopyCard(const std::filesystem::path& card,
                         const std::filesystem::path& destination, CardCopyEvents& events);
