#pragma once

// What Tovalin takes as a source: a camcorder's MPEG transport stream, with 188-byte packets
// or the 192-byte packets of .m2ts/.mts files, or the MP4/MOV file of a camera that writes
// those (XAVC S, a DCIM folder's movies), and nothing else the libraries could open. What a
// file is goes by its bytes, not its name. Playlists and concat lists are refused, so a
// source never leads to another file.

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
// file's own bytes and by opening it with the demuxer they call for; folders, devices and
// FIFOs are refused without being opened for reading, so nothing blocks.
std::string RecordingProblem(const std::filesystem::path& path);

// The demuxer a source is opened with, instead of letting the libraries guess: the transport
// stream's, or the MP4/MOV one, as the file's first bytes show; null for anything else.
const AVInputFormat* RecordingFormat(const std::filesystem::path& path);
