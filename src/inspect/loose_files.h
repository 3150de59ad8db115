#pragma once

// Recordings from transport-stream files without a playlist: within one folder, in order of
// name, a file whose first picture follows the last picture of the file before (within one
// picture's length, or repeating its last two pictures at most) with the same streams continues the
// same recording; any other file starts one of its own.

#include <filesystem>
#include <vector>

#include "inspect/card_recordings.h"
#include "inspect/stream_ends.h"

// Adds the recordings of `files` (any order, any folders) to `scan`; a file that is not a
// transport stream is left out with a note. `folder` is the folder the user chose.
void JoinLooseFiles(std::vector<std::filesystem::path> files, const std::filesystem::path& folder,
                    CardScan& scan);

// Whether `next` runs on from `before` as the next file of one recording, by the rule above.
bool ContinuesRecording(const StreamEnds& before, const StreamEnds& next);
