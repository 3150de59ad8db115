/*
 * Joins 16-bit stereo PCM WAV files into one, either end to end or shot by shot against picture
 * lengths. FindPcm reads each input up to its data chunk. The output first gets a placeholder
 * header, then sound copied by AppendPcm or zeros from WriteSilence. Once the data size is known,
 * the header is written again at offset 0.
 */
#include "batch/wav_joining.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "batch/ac3_wav_extractor.h"

namespace {

// Closes the stream on every early return; the success paths release it and call fclose
// themselves, so that a failed close is reported.
struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

// Reads `width` bytes as a little-endian number, from the last byte back: {0x80, 0xBB, 0x00, 0x00}
// with width 4 gives 48000.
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
  // A data chunk met before an acceptable fmt chunk fails the file, and so does running out of
  // chunks.
  while (std::fread(chunk.data(), 1, chunk.size(), file) == chunk.size()) {
    const uint32_t size = Le(chunk.data() + 4, 4);
    if (std::memcmp(chunk.data(), "data", 4) == 0) {
      pcm.bytes = size;
      return format_ok;
    }
    if (std::memcmp(chunk.data(), "fmt ", 4) == 0 && size >= 16) {
      std::array<uint8_t, 16> format{};
      if (std::fread(format.data(), 1, format.size(), file) < format.size()) return false;
      // Only format tag 1 (PCM), 2 channels and 16 bits per sample pass; the rate is taken as
      // found.
      format_ok = Le(format.data(), 2) == 1 && Le(format.data() + 2, 2) == 2 &&
                  Le(format.data() + 14, 2) == 16;
      pcm.sample_rate = Le(format.data() + 4, 4);
      // Skips the fmt chunk's bytes past its first 16, plus the pad byte after an odd size, so
      // that the next read lands on a chunk header.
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
  // `limit` is an absolute total against `written`, which may already hold earlier parts' bytes.
  // Reading also stops at end of file, so a declared size of 0 still copies what the file holds.
  while (written < limit) {
    const size_t want = std::min<size_t>(buffer.size(), limit - written);
    const size_t read = std::fread(buffer.data(), 1, want, part);
    if (read == 0) break;
    if (std::fwrite(buffer.data(), 1, read, joined) != read) return false;
    written += static_cast<uint32_t>(read);
  }
  return !std::ferror(part);
}

constexpr int kBytesPerSample = 4;  // a left and a right 16-bit sample

// The sample at which `microseconds` lies: each boundary is rounded on its own, so that the
// rounding of many shots never adds up.
int64_t SampleAt(int64_t microseconds, uint32_t sample_rate) {
  // Rounds half away from zero: 33367 microseconds at 48000 Hz is 1601.616 samples, giving 1602,
  // and -33367 gives -1602.
  const int64_t scaled = microseconds * sample_rate;
  return scaled >= 0 ? (scaled + 500000) / 1000000 : -((500000 - scaled) / 1000000);
}

bool WriteSilence(std::FILE* joined, int64_t samples) {
  static const std::array<char, 1 << 16> kZeros{};
  int64_t left = samples * kBytesPerSample;
  while (left > 0) {
    const size_t count = static_cast<size_t>(std::min<int64_t>(left, kZeros.size()));
    if (std::fwrite(kZeros.data(), 1, count, joined) != count) return false;
    left -= static_cast<int64_t>(count);
  }
  return true;
}

// The shot's sound opened at its data; none for a shot without sound.
struct OpenedSound {
  File file;
  PcmData pcm;
};

bool OpenShotSound(const ShotSound& shot, OpenedSound& sound) {
  if (shot.file.empty()) return true;
  sound.file.reset(std::fopen(shot.file.c_str(), "rb"));
  return sound.file && FindPcm(sound.file.get(), sound.pcm);
}

// Writes `samples` samples of the shot: its sound from where the picture starts, silence
// where it has none.
bool WriteShot(OpenedSound& sound, int64_t start_after_picture, int64_t samples,
               std::FILE* joined) {
  if (!sound.file) return WriteSilence(joined, samples);
  // A positive lead puts that many samples of silence first. A negative one means the sound began
  // earlier, and its first -lead samples are skipped: 10000 microseconds before the picture at
  // 48000 Hz skips 480 samples, 1920 bytes.
  const int64_t lead = SampleAt(start_after_picture, sound.pcm.sample_rate);
  const int64_t silence_first = std::clamp<int64_t>(lead, 0, samples);
  if (!WriteSilence(joined, silence_first)) return false;
  const int64_t held = sound.pcm.bytes / kBytesPerSample;
  const int64_t skipped = std::min<int64_t>(std::max<int64_t>(-lead, 0), held);
  if (skipped > 0 &&
      std::fseek(sound.file.get(), static_cast<long>(skipped * kBytesPerSample), SEEK_CUR) != 0) {
    return false;
  }
  // This is no more than the shot's share and no more than the file holds after the skip; any
  // shortfall, including a file ending early, is made up by the trailing silence.
  const int64_t wanted = std::min(samples - silence_first, held - skipped);
  uint32_t written = 0;
  if (!AppendPcm(sound.file.get(), joined, static_cast<uint32_t>(wanted * kBytesPerSample),
                 written)) {
    return false;
  }
  return WriteSilence(joined, samples - silence_first - written / kBytesPerSample);
}

}  // namespace

bool JoinShotSounds(const std::vector<ShotSound>& shots, const std::filesystem::path& joined) {
  // Every shot is opened and its rate compared before the output exists, so a mismatch writes
  // nothing. Shots without sound keep rate 0 and are left out of the comparison.
  std::vector<OpenedSound> sounds(shots.size());
  uint32_t sample_rate = 0;
  for (size_t index = 0; index < shots.size(); ++index) {
    if (!OpenShotSound(shots[index], sounds[index])) return false;
    const uint32_t rate = sounds[index].pcm.sample_rate;
    if (rate == 0) continue;
    if (sample_rate != 0 && rate != sample_rate) return false;
    sample_rate = rate;
  }
  if (sample_rate == 0) return false;
  File out(std::fopen(joined.c_str(), "wb"));
  WavHeader header;
  if (!out ||
      std::fwrite(header.bytes.data(), 1, header.bytes.size(), out.get()) < header.bytes.size()) {
    return false;
  }
  int64_t shot_start = 0;  // microseconds on the joined picture's clock
  int64_t total = 0;       // samples written
  for (size_t index = 0; index < shots.size(); ++index) {
    const int64_t shot_end = shot_start + shots[index].picture_length;
    // Lengths are differences of rounded boundaries, so the running total stays within one sample
    // of the exact clock: two 33367-microsecond shots at 48000 Hz get 1602, then 1601 samples.
    const int64_t samples = SampleAt(shot_end, sample_rate) - SampleAt(shot_start, sample_rate);
    if (total + samples > kWavDataLimit / kBytesPerSample) return false;
    if (!WriteShot(sounds[index], shots[index].start_after_picture, samples, out.get())) {
      return false;
    }
    total += samples;
    shot_start = shot_end;
  }
  const auto data_size = static_cast<uint32_t>(total * kBytesPerSample);
  BuildWavHeader(header, sample_rate, data_size);
  return std::fseek(out.get(), 0, SEEK_SET) == 0 &&
         std::fwrite(header.bytes.data(), 1, header.bytes.size(), out.get()) ==
             header.bytes.size() &&
         std::fclose(out.release()) == 0 && data_size > 0;
}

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
      // The cap in bytes: 2000000 microseconds at 48000 Hz is 96000 frames, 384000 bytes.
      const int64_t most = longest[index] * sample_rate / 1000000 * kBytesPerFrame;
      room = static_cast<uint32_t>(std::min<int64_t>(room, most));
    }
    // The part's declared size is used when it fits; a size of 0, or one past the room, copies up
    // to the room or to end of file.
    const uint32_t limit = written + (pcm.bytes != 0 && pcm.bytes < room ? pcm.bytes : room);
    if (!AppendPcm(part.get(), out.get(), limit, written)) return false;
  }
  // Drops a trailing partial frame so the header counts whole 4-byte frames.
  written = written / 4 * 4;
  BuildWavHeader(header, sample_rate, written);
  return std::fseek(out.get(), 0, SEEK_SET) == 0 &&
         std::fwrite(header.bytes.data(), 1, header.bytes.size(), out.get()) ==
             header.bytes.size() &&
         std::fclose(out.release()) == 0 && written > 0;
}
