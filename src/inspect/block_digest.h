#pragma once

// Reading a file once for two uses: its SHA-256, and whatever the caller does with each block
// (the card copy writes it to another disk). The reading, the hashing and the caller's use of
// each block go on at once, each on its own thread, in large blocks: SHA-256 runs at about
// 1.5 GB/s on one core, no faster than a fast disk, so that in turn it would halve the speed.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct BlockDigest {
  std::string digest;  // empty when the reading failed or was stopped
  int error = 0;       // the system's error number of a failed read
};

// Handed each block in turn, on a thread of its own while the caller waits in Read; false
// stops the reading. The bytes are aligned to 4096, so that they can be written past the
// page cache.
using BlockTaker = std::function<bool(const uint8_t* bytes, size_t count)>;

class BlockDigester {
 public:
  BlockDigester();
  // Reads `descriptor` from where it stands to its end.
  BlockDigest Read(int descriptor, const BlockTaker& take);

 private:
  std::vector<std::unique_ptr<uint8_t, void (*)(void*)>> blocks_;
};
