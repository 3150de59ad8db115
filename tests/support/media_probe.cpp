/*
 * Shared test helpers: test clip paths, a scratch folder removed with its object, shell commands
 * run through popen, and a parser for ffprobe's compact output. TopLevelBoxes walks the
 * size-and-type box headers at the top level of a file. DecodeErrors runs a full decode through
 * ffmpeg and returns what it reports.
 */
#include "support/media_probe.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

// Compact lines read "section|key=value|..."; this returns the value of the first field with that
// key, or empty when the key is absent.
std::string Field(const std::string& line, std::string_view key) {
  const std::string prefix = std::string(key) + "=";
  std::istringstream fields(line);
  std::string field;
  while (std::getline(fields, field, '|')) {
    if (field.starts_with(prefix)) return field.substr(prefix.size());
  }
  return {};
}

double Number(const std::string& text) {
  // ffprobe prints N/A for unknown values; both that and a missing field read as 0, so zero cannot
  // be told apart from absent.
  return text.empty() || text == "N/A" ? 0.0 : std::strtod(text.c_str(), nullptr);
}

}  // namespace

std::filesystem::path ClipPath(std::string_view name) {
  return std::filesystem::path(TOVALIN_CLIP_DIR) / name;
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tovalin-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place and creates the folder, so the pattern becomes the real
  // path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // Setting this variable keeps the folder for inspection after the test.
  if (std::getenv("TOVALIN_KEEP_SCRATCH")) return;
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

const ProbedStream* ProbedFile::First(std::string_view codec_type) const {
  for (const ProbedStream& stream : streams) {
    if (stream.codec_type == codec_type) return &stream;
  }
  return nullptr;
}

int ProbedFile::Count(std::string_view codec_type) const {
  int count = 0;
  for (const ProbedStream& stream : streams) count += stream.codec_type == codec_type;
  return count;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  // Each single quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string RunCommand(const std::string& command) {
  // pclose waits for the command; output is returned whatever the exit status, and stderr is only
  // captured if the command redirects it.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string output;
  char buffer[4096];
  while (size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get()))
    output.append(buffer, read);
  return output;
}

ProbedFile Probe(const std::filesystem::path& path) {
  // -count_packets fills nb_read_packets, which is stored as frames; stderr is discarded so only
  // compact lines reach the parser.
  const std::string output = RunCommand(
      "ffprobe -v error -count_packets -show_entries "
      "format=format_name,start_time,duration:stream=codec_type,codec_name,width,height,"
      "sample_aspect_ratio,r_frame_rate,field_order,pix_fmt,sample_rate,channels,bit_rate,"
      "start_time,"
      "duration,"
      "nb_read_packets -of compact " +
      ShellQuote(path.string()) + " 2>/dev/null");
  ProbedFile file;
  std::istringstream lines(output);
  std::string line;
  // Each stream line adds a stream in ffprobe's order, the format line fills the file's fields,
  // and other lines are ignored.
  while (std::getline(lines, line)) {
    if (line.starts_with("stream|")) {
      ProbedStream stream;
      stream.codec_type = Field(line, "codec_type");
      stream.codec_name = Field(line, "codec_name");
      stream.width = static_cast<int>(Number(Field(line, "width")));
      stream.height = static_cast<int>(Number(Field(line, "height")));
      stream.sample_aspect_ratio = Field(line, "sample_aspect_ratio");
      stream.r_frame_rate = Field(line, "r_frame_rate");
      stream.field_order = Field(line, "field_order");
      stream.pix_fmt = Field(line, "pix_fmt");
      stream.sample_rate = static_cast<int>(Number(Field(line, "sample_rate")));
      stream.channels = static_cast<int>(Number(Field(line, "channels")));
      stream.bit_rate = static_cast<int64_t>(Number(Field(line, "bit_rate")));
      stream.start_time = Number(Field(line, "start_time"));
      stream.duration = Number(Field(line, "duration"));
      stream.frames = static_cast<int64_t>(Number(Field(line, "nb_read_packets")));
      file.streams.push_back(stream);
    } else if (line.starts_with("format|")) {
      file.format_name = Field(line, "format_name");
      file.start_time = Number(Field(line, "start_time"));
      file.duration = Number(Field(line, "duration"));
    }
  }
  return file;
}

std::vector<std::string> TopLevelBoxes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> types;
  unsigned char header[16];
  while (file.read(reinterpret_cast<char*>(header), 8)) {
    uint64_t size = 0;
    // The box size is big-endian and includes the header.
    for (int i = 0; i < 4; ++i) size = size << 8 | header[i];
    // The type is listed before the size is checked, so a final box cut short or running to the
    // end is still named.
    types.emplace_back(reinterpret_cast<char*>(header + 4), 4);
    uint64_t header_size = 8;
    if (size == 1) {  // a 64-bit size follows the type
      if (!file.read(reinterpret_cast<char*>(header + 8), 8)) break;
      size = 0;
      for (int i = 8; i < 16; ++i) size = size << 8 | header[i];
      header_size = 16;
    }
    if (size == 0) break;  // the box runs to the end of the file
    // A size smaller than its own header means the layout is broken; returning empty avoids a
    // misleading partial list.
    if (size < header_size) return {};
    // Seeking past the end makes the next read fail, which ends the walk.
    file.seekg(static_cast<std::streamoff>(size - header_size), std::ios::cur);
  }
  return types;
}

std::string DecodeErrors(const std::filesystem::path& path) {
  // Decodes every stream into the null muxer with stderr merged, so the result is ffmpeg's error
  // lines and is empty for a clean decode.
  return RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path.string()) + " -f null - 2>&1");
}
