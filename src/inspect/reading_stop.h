#pragma once

// A stop asked of folder reading from another thread, such as a stop signal's watcher: a
// folder of thousands of files takes seconds to read, and a person who pressed Ctrl-C should
// not wait for its end. Reading then ends at its next file with what it found so far.
//
// Once asked, for the rest of the process: only a program on its way out asks it.

void StopReading();
bool ReadingStopped();
