#include "batch/wav_joining.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "batch/ac3_wav_extractor.h"

namespace {

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

uint32_t Le(const uint8_t* bytes, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

constexpr int64_t kBytesPerFrame = 4;  // 16-bit stereo

struct PcmData {
  uint32_t sample_rate = 0;
  uint32_t bytes = 0;  // of the data chunk, which the file is left at
};

// Reads the chunks up to the sound itself: its format must be 16-bit stereo PCM.
bool FindPcm(std::FILE* file, PcmData& pcm) {
  std::array<uint8_t, 12> riff{};
  if (std::fread(riff.data(), 1, riff.size(), file) < riff.size() ||
      std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
    return false;
  }
  bool format_ok = false;
  std::array<uint8_t, 8> chunk{};
  while (std::fread(chunk.data(), 1, chunk.size(), file) == chunk.size()) {
    const uint32_t size = Le(chunk.data() + 4, 4);
    if (std::memcmp(chunk.data(), "data", 4) == 0) {
      pcm.bytes = size;
      return format_ok;
    }
    if (std::memcmp(chunk.data(), "fmt ", 4) == 0 && size >= 16) {
      std::array<uint8_t, 16> format{};
      if (std::fread(format.data(), 1, format.size(), file) < format.size()) return false;
      format_ok = Le(format.data(), 2) == 1 && Le(format.data() + 2, 2) == 2 &&
                  Le(format.data() + 14, 2) == 16;
      pcm.sample_rate = Le(format.data() + 4, 4);
      if (std::fseek(file, static_cast<long>(size - 16 + (size & 1)), SEEK_CUR) != 0) return false;
    } else if (std::fseek(file, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
      return false;
    }
  }
  return false;
}

// Appends the part's sound, as far as the file holds it (a stopped writer leaves the size 0).
bool AppendPcm(std::FILE* part, std::FILE* joined, uint32_t limit, uint32_t& written) {
  std::array<char, 1 << 16> buffer;
  while (written < limit) {
    const size_t want = std::min<size_t>(buffer.size(), limit - written);
    const size_t read = std::fread(buffer.data(), 1, want, part);
    if (read == 0) break;
    if (std::fwrite(buffer.data(), 1, read, joined) != read) return false;
    written += static_cast<uint32_t>(read);
  }
  return !std::ferror(part);
}

}  // namespace

bool JoinWavFiles(const std::vector<std::filesystem::path>& parts,
                  const std::filesystem::path& joined, const std::vector<int64_t>& longest) {
  File out(std::fopen(joined.c_str(), "wb"));
  WavHeader header;
  if (!out ||
      std::fwrite(header.bytes.data(), 1, header.bytes.size(), out.get()) < header.bytes.size()) {
    return false;
  }
  uint32_t sample_rate = 0;
  uint32_t written = 0;
  for (size_t index = 0; index < parts.size(); ++index) {
    File part(std::fopen(parts[index].c_str(), "rb"));
    PcmData pcm;
    if (!part || !FindPcm(part.get(), pcm)) return false;
    if (sample_rate != 0 && pcm.sample_rate != sample_rate) return false;
    sample_rate = pcm.sample_rate;
    uint32_t room = kWavDataLimit - written;
    if (index < longest.size() && longest[index] > 0) {
      const int64_t most = longest[index] * sample_rate / 1000000 * kBytesPerFrame;
      room = static_cast<uint32_t>(std::min<int64_t>(room, most));
    }
    const uint32_t limit = written + (pcm.bytes != 0 && pcm.bytes < room ? pcm.bytes : room);
    if (!AppendPcm(part.get(), out.get(), limit, written)) return false;
  }
  written = written / 4 * 4;
  BuildWavHeader(header, sample_rate, written);
  return std::fseek(out.get(), 0, SEEK_SET) == 0 &&
         std::fwrite(header.bytes.data(), 1, header.bytes.size(), out.get()) ==
             header.bytes.size() &&
         std::fclose(out.release()) == 0 && written > 0;
}
