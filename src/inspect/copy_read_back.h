#pragma once

// The card copy's check: each file written is read back from the disk, not from the page
// cache (what is in the cache is what was meant to be written, not what the disk holds), and
// its SHA-256 worked out, on a thread of its own. The reading back follows the writing a
// block behind, and goes on with a file's last blocks while the next file is written, so
// that the disk keeps writing and the check costs no pass of its own.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "inspect/file_descriptor.h"

struct ReadBackFile {
  size_t entry = 0;               // the caller's own number for the file
  std::filesystem::path partial;  // where it is written, under a temporary name
  mode_t mode = 0;                // given to it once written whole
  std::string card_digest;        // of what was read from the card
  // Once read back:
  std::string copy_digest;  // empty when the reading back failed or was abandoned
  std::string problem;      // why it failed; empty when it was abandoned
};

class CopyReadBack {
 public:
  // `read_back` counts every byte read back, for the progress.
  explicit CopyReadBack(std::atomic<uint64_t>& read_back);
  ~CopyReadBack();
  CopyReadBack(const CopyReadBack&) = delete;
  CopyReadBack& operator=(const CopyReadBack&) = delete;

  // A file to be written into `copy` and read back as it is written. Gives the descriptor to
  // write through, which stays open until the file is read back.
  int Begin(Descriptor copy, ReadBackFile file);
  // The file begun last holds `bytes` so far.
  void Written(uint64_t bytes);
  // The file begun last is written whole: it is given its mode, flushed to the disk and read
  // back to its end.
  void Whole(std::string card_digest);
  // The file begun last is not written whole, or no file is to be read back any more: what is
  // not read back yet is abandoned, and told without a digest.
  void Abandon();
  void AbandonAll();
  // The files done with since last asked, in the order they were begun, once no more than
  // `most_unfinished` are left to read back.
  std::vector<ReadBackFile> TakeFinished(size_t most_unfinished);

 private:
  struct Job;
  void Run();
  void ReadBack(Job& job);
  bool ReadStretch(Job& job, uint64_t end);

  std::atomic<uint64_t>& read_back_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Job>> jobs_;  // these three under the lock
  std::vector<ReadBackFile> finished_;
  bool closing_ = false;
  std::unique_ptr<uint8_t, void (*)(void*)> buffer_;  // the thread's own
  std::thread thread_;  // last: it starts once everything above is set up
};
