#pragma once

// What Tovalin takes as a source: a camcorder's MPEG transport stream, with 188-byte packets
// or the 192-byte packets of .m2ts/.mts files, and nothing else the libraries could open.
// Playlists and concat lists are refused, so a source never leads to another file.

#include <filesystem>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

// Why a path cannot be a source, as the user is told; what the system refused (permission, a
// path too long) is told in the words of inspect/file_access.h.
inline constexpr char kNoSuchFile[] = "no such file";
inline constexpr char kNotAFile[] = "not a file";
inline constexpr char kCannotBeRead[] = "cannot be read";
inline constexpr char kNotARecording[] = "not an AVCHD/transport-stream recording";

// Why `path` is not a recording Tovalin accepts, or empty when it is one. Decided by the
// file's own bytes and by opening it with the transport-stream demuxer; folders, devices and
// FIFOs are refused without being opened for reading, so nothing blocks.
std::string RecordingProblem(const std::filesystem::path& path);

// The demuxer every source is opened with, instead of letting the libraries guess.
const AVInputFormat* RecordingFormat();
