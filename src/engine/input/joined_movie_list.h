#pragma once

// A scene that a camera split over several MP4 or MOV files, read as one recording through
// FFmpeg's concat demuxer. Each file is a whole movie whose clock starts again at zero: the
// list tells the demuxer where each file's pictures end, so that the next file's first picture
// follows the last one's at once and its sound keeps its place against it, however the files'
// sound and picture happen to end.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/job/job_request.h"

extern "C" {
#include <libavformat/avformat.h>
}

// The ffconcat list of `parts` in playing order, each file read with the MP4/MOV demuxer alone
// and from the local file system alone; nothing when a part is no movie the demuxer can read,
// or its name cannot be written in a list (it holds a line break).
std::optional<std::string> JoinedMovieList(const std::vector<SourcePart>& parts);

// The ffconcat list of the pictures of several shots, one after the other, each starting where
// the one before ends (each file's clock starts again). The files are our own, all of one
// container: each is read with the demuxer that reads the first. Nothing when the first is no
// file the libraries read, or a name holds a line break.
std::optional<std::string> JoinedShotList(const std::vector<ShotPicture>& shots);

// What the concat demuxer is opened with for such a list: absolute names allowed, as the list
// is our own, and the camera's packets passed on as they are.
AVDictionary* JoinedMovieOptions();

// The position in `parts` of the file a packet read through the list came from.
std::optional<size_t> PartOfPacket(const AVPacket& packet);
