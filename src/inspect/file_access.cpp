/*
 * Turns an error number into the words a note tells the user, and gets that number by opening the
 * path read-only and closing it at once; OpeningProblem and ListingReason each open once and pass
 * the result to AccessProblem or AccessReason.
 */
#include "inspect/file_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// The error number of opening `path` with `flags`, or 0 when it opens.
int OpeningError(const std::filesystem::path& path, int flags) {
  // O_NONBLOCK keeps a FIFO without a writer from holding up the open; with O_DIRECTORY, a path
  // that is no folder fails with ENOTDIR.
  const int descriptor = open(path.c_str(), flags | O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return errno;
  close(descriptor);
  return 0;
}

}  // namespace

std::string AccessReason(int error) {
  if (error == EACCES || error == EPERM) return "permission denied";
  if (error == ENAMETOOLONG) return "the path is too long";
  std::string words = std::strerror(error);
  if (!words.empty()) {
    // Only the first letter is lowered, so the system's words read on after a colon.
    words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  }
  return words;
}

std::string AccessProblem(int error) {
  if (error == ENOENT || error == ENOTDIR) return "no such file";
  if (error == ENAMETOOLONG) return AccessReason(error);
  return "cannot be read: " + AccessReason(error);
}

std::string OpeningProblem(const std::filesystem::path& file) {
  const int error = OpeningError(file, 0);
  return error == 0 ? std::string() : AccessProblem(error);
}

std::string ListingReason(const std::filesystem::path& folder) {
  const int error = OpeningError(folder, O_DIRECTORY);
  return error == 0 ? std::string() : AccessReason(error);
}
