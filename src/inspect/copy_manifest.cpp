/*
 * Reads and writes the manifest in sha256sum's text form. A path holding a backslash or line break
 * is escaped, and its line is marked by a leading backslash. Each line added is appended and
 * synced to the disk before the call returns. A whole rewrite goes to a hidden file in the same
 * folder that is then renamed over the manifest, so a stop part way leaves the old manifest whole.
 */
#include "inspect/copy_manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Backslashes are doubled and each line break becomes "\n".
std::string Escaped(const std::string& path) {
  std::string text;
  for (const char c : path) {
    if (c == '\\') {
      text += "\\\\";
    } else if (c == '\n') {
      text += "\\n";
    } else {
      text += c;
    }
  }
  return text;
}

std::string Unescaped(const std::string& text) {
  std::string path;
  for (size_t index = 0; index < text.size(); ++index) {
    if (text[index] == '\\' && index + 1 < text.size()) {
      // After a backslash, "n" gives a line break and any other character stands for itself, so
      // "\\" gives one backslash. A backslash at the very end is kept.
      path += text[++index] == 'n' ? '\n' : text[index];
    } else {
      path += text[index];
    }
  }
  return path;
}

// Writes `text` at the end of `file` (or as all of it) and waits for the disk: a manifest line
// must not claim a file the disk has not yet got.
bool WriteDurably(const fs::path& file, const std::string& text, bool append) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  const int descriptor = open(file.c_str(), flags, 0644);
  if (descriptor < 0) return false;
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
    // A failed or empty write stops the loop. The short count then makes the result false, after
    // fsync and close have still run.
    if (count <= 0) break;
    written += static_cast<size_t>(count);
  }
  const bool synced = fsync(descriptor) == 0;
  return close(descriptor) == 0 && synced && written == text.size();
}

}  // namespace

ManifestEntries ReadManifest(const fs::path& folder) {
  ManifestEntries entries;
  std::ifstream in(folder / kManifestName, std::ios::binary);
  std::string line;
  // A last line without its end was being written when the copy stopped, and is not believed.
  while (std::getline(in, line) && !in.eof()) {
    const bool escaped = !line.empty() && line[0] == '\\';
    const std::string body = escaped ? line.substr(1) : line;
    // The 64 hex characters of a SHA-256 digest come first. They are followed by a blank, then a
    // blank or sha256sum's '*' binary marker, and the path starts at 66.
    if (body.size() < 66 || body[64] != ' ' || (body[65] != ' ' && body[65] != '*')) continue;
    const std::string path = body.substr(66);
    // When a path appears on more than one line, the last line read decides its digest.
    entries[escaped ? Unescaped(path) : path] = body.substr(0, 64);
  }
  return entries;
}

std::string ManifestLine(const std::string& path, const std::string& digest) {
  const bool escape = path.find_first_of("\\\n") != std::string::npos;
  return (escape ? "\\" : "") + digest + "  " + (escape ? Escaped(path) : path) + "\n";
}

bool AppendToManifest(const fs::path& folder, const std::string& path, const std::string& digest) {
  return WriteDurably(folder / kManifestName, ManifestLine(path, digest), true);
}

bool RewriteManifest(const fs::path& folder, const ManifestEntries& entries) {
  std::string text;
  for (const auto& [path, digest] : entries) text += ManifestLine(path, digest);
  const fs::path partial = folder / (std::string(".") + kManifestName + ".tovalin-copy");
  if (!WriteDurably(partial, text, false)) return false;
  std::error_code error;
  fs::rename(partial, folder / kManifestName, error);
  return !error;
}
