#pragma once

// Reads a camcorder's card, a copy of one, or a folder of copied files, and lists its
// recordings rather than its files: a camera splits a long shot into several files (at 2 or
// 4 GB, or at a time limit), and a recording here is the whole shot.
//
// Where there is a card's folder structure (BDMV, or the 8.3 names of AVCHD under
// PRIVATE/AVCHD/BDMV) its playlists decide: each shot a playlist marks is one recording, with
// the files it spans, the stretch of each, and its date. Transport-stream files no playlist
// accounts for are joined where their time stamps run on from one file to the next, or else
// listed alone. An XAVC S card (PRIVATE/M4ROOT) gives a recording for each clip, dated by its
// XML sidecar; the MP4 and MOV files below DCIM give a recording for each scene, the files of
// a scene the camera split joined (dcim_scenes.h). Symbolic links are never followed, so
// nothing outside the folder is read.

#include <filesystem>

#include "inspect/card_recordings.h"

// Never fails: what cannot be read becomes a note. A folder that does not exist gives no
// recordings and a note.
CardScan FindRecordings(const std::filesystem::path& folder);
