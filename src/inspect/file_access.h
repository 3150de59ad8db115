#pragma once

// Why a file or folder cannot be read, in the words the user is told: what the system said
// (no permission, a path too long for it) rather than what a failed read looks like from
// inside ("not a transport stream", "missing").

#include <filesystem>
#include <string>

// What went wrong, for an error number from opening, listing or reading: "permission denied",
// "the path is too long", else the system's own words in lower case.
std::string AccessReason(int error);

// The whole reason a file is refused: "no such file", "the path is too long", or
// "cannot be read: " and the reason.
std::string AccessProblem(int error);

// Why `file` cannot be opened for reading, or empty when it can. Opened without blocking and
// closed at once, so that a FIFO or a device costs nothing.
std::string OpeningProblem(const std::filesystem::path& file);

// Why the entries of `folder` cannot be listed, as AccessReason words; empty when they can.
std::string ListingReason(const std::filesystem::path& folder);
