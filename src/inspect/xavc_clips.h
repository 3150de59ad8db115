#pragma once

// The recordings of an XAVC S card (PRIVATE/M4ROOT): one for each clip in CLIP, with the local
// date, the offset and the camera its XML sidecar gives. A clip whose sidecar is missing or
// damaged keeps the MP4's own creation time (UTC) and is listed with a note; a clip whose MP4
// cannot be read is left out with one.

#include <filesystem>

#include "inspect/card_recordings.h"
#include "inspect/folder_survey.h"

// Adds the folder's recordings and notes to `scan`; `folder` is the folder the user chose, for
// the notes.
void ReadXavcClips(const XavcFolder& xavc, const std::filesystem::path& folder, CardScan& scan);
