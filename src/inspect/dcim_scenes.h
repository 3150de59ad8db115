#pragma once

// The recordings of the MP4 and MOV files a camera keeps below DCIM. A camera whose card is
// formatted FAT32 cuts a scene at the 4 GB file limit and numbers the next file on
// (MVI_0012.MP4, MVI_0013.MP4), in the next folder when the numbers run out
// (100CANON/MVI_9999.MP4, 101CANON/MVI_0001.MP4); each file is a whole MP4 whose own clock
// starts again at zero, so the files' times tell a split from the next scene: the next file's
// time code starts at the picture after the last one's, and its creation time at the end of
// the last file. Both must agree where the files carry both.

#include <filesystem>
#include <vector>

#include "inspect/card_recordings.h"
#include "inspect/movie_facts.h"

// Adds the recordings of `files` (any order, any folders) to `scan`; a file that cannot be
// read is left out with a note. `folder` is the folder the user chose.
void ReadDcimMovies(std::vector<std::filesystem::path> files, const std::filesystem::path& folder,
                    CardScan& scan);

// Whether `next` continues the scene of `before` by the files' names and times, as above.
bool ContinuesScene(const std::filesystem::path& before_file, const MovieFacts& before,
                    const std::filesystem::path& next_file, const MovieFacts& next);
