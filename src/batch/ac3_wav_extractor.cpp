#include "batch/ac3_wav_extractor.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>

#include "batch/ac3_decoder.h"

namespace {

// A frame costs one read of about 1.8 KB and one write of 6 KB; large stdio buffers keep that
// from turning into a system call or two per frame.
constexpr size_t kIoBufferBytes = 1 << 20;

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

class BufferedFile {
 public:
  BufferedFile(const std::filesystem::path& path, const char* mode)
      : buffer_(std::make_unique_for_overwrite<char[]>(kIoBufferBytes)),
        file_(std::fopen(path.c_str(), mode)) {
    if (file_) std::setvbuf(file_.get(), buffer_.get(), _IOFBF, kIoBufferBytes);
  }
  explicit operator bool() const { return file_ != nullptr; }
  std::FILE* get() const { return file_.get(); }
  // False when anything still buffered could not be written.
  bool Close() { return file_ && std::fclose(file_.release()) == 0; }

 private:
  std::unique_ptr<char[]> buffer_;  // outlives the stream that uses it
  std::unique_ptr<std::FILE, FileClose> file_;
};

void PutTag(WavHeader& header, size_t offset, const char (&tag)[5]) {
  std::memcpy(header.bytes.data() + offset, tag, 4);
}

void PutLittleEndian(WavHeader& header, size_t offset, uint32_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    header.bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

bool WriteAll(std::FILE* file, std::span<const uint8_t> bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Appends PCM to the WAV file up to the largest size its header can describe.
struct PcmWriter {
  std::FILE* file;
  uint32_t limit;
  uint32_t size = 0;
  bool ok = true;
  bool limit_reached = false;

  void Append(std::span<const uint8_t> bytes) {
    if (!ok || limit_reached) return;
    // Past the limit the size fields would wrap and the header would lie about the sound.
    limit_reached = bytes.size() > limit - size;
    const size_t appended = limit_reached ? (limit - size) / 4 * 4 : bytes.size();
    ok = WriteAll(file, bytes.first(appended));
    if (ok) size += static_cast<uint32_t>(appended);
  }

  void Silence(std::span<const uint8_t> frame, long frames) {
    for (long i = 0; i < frames && ok && !limit_reached; ++i) Append(frame);
  }
};

// How many frames of `frame_length` bytes fit into the bytes passed over, to the nearest.
long LostFrames(long skipped_bytes, int frame_length) {
  if (skipped_bytes <= 0 || frame_length <= 0) return 0;
  return (skipped_bytes + frame_length / 2) / frame_length;
}

bool Stopped(const std::atomic<bool>* cancel) {
  return cancel && cancel->load();
}

}  // namespace

void BuildWavHeader(WavHeader& header, uint32_t sample_rate, uint32_t data_size) {
  header.bytes.fill(0);
  PutTag(header, 0, "RIFF");
  if (data_size != 0) PutLittleEndian(header, 4, data_size + 36, 4);
  PutTag(header, 8, "WAVE");
  PutTag(header, 12, "fmt ");
  PutLittleEndian(header, 16, 16, 4);  // format chunk length
  PutLittleEndian(header, 20, 1, 2);   // PCM
  PutLittleEndian(header, 22, 2, 2);   // channels
  PutLittleEndian(header, 24, sample_rate, 4);
  PutLittleEndian(header, 28, sample_rate * 4, 4);  // bytes per second
  PutLittleEndian(header, 32, 4, 2);                // bytes per sample frame
  PutLittleEndian(header, 34, 16, 2);               // bits per sample
  PutTag(header, 36, "data");
  if (data_size != 0) PutLittleEndian(header, 40, data_size, 4);
}

bool FindAc3Sync(std::FILE* ac3_file) {
  uint8_t pair[2];
  if (std::fread(pair, 1, 2, ac3_file) < 2) return false;
  while (pair[0] != 0x0B || pair[1] != 0x77) {
    const int next = std::getc(ac3_file);
    if (next == EOF) return false;
    pair[0] = pair[1];
    pair[1] = static_cast<uint8_t>(next);
  }
  return true;
}

bool Ac3WavExtractor(WavHeader& header, const std::filesystem::path& wav_path,
                     const std::filesystem::path& ac3_path, uint32_t data_limit,
                     const std::atomic<bool>* cancel, int* write_error) {
  int ignored_error = 0;
  int& error = write_error ? *write_error : ignored_error;
  error = 0;
  Ac3Decoder decoder = OpenAc3Decoder();
  if (!decoder) return false;

  BufferedFile ac3(ac3_path, "rb");
  BufferedFile wav(wav_path, "wb");
  if (!ac3 || !wav) return false;

  // The placeholder describes nothing, so a run that stops before the end never leaves a
  // header claiming sound that is not there (the record may still hold the last file's).
  const std::array<uint8_t, sizeof header.bytes> placeholder{};
  if (!WriteAll(wav.get(), placeholder)) return false;

  std::array<uint8_t, kAc3MaxFrameBytes> frame;
  const auto frame_header = std::span(frame).first<kAc3HeaderBytes>();
  if (std::fread(frame.data(), 1, kAc3HeaderBytes, ac3.get()) < kAc3HeaderBytes) return false;
  Ac3FrameInfo info = Ac3SyncInfo(frame_header);
  if (!info.valid) return false;
  int sample_rate = info.sample_rate;
  size_t body_bytes = info.frame_length - kAc3HeaderBytes;
  bool written = true;

  std::array<uint8_t, kAc3FramePcmBytes> pcm;
  static constexpr std::array<uint8_t, kAc3FramePcmBytes> kSilence{};
  PcmWriter pcm_out{wav.get(), data_limit};
  bool decoded_any = false;
  // Where the frame in hand began, and where the next one was due to begin.
  long frame_start = 0;
  long next_due = 0;
  while (pcm_out.ok && !Stopped(cancel)) {
    if (std::fread(frame.data() + kAc3HeaderBytes, 1, body_bytes, ac3.get()) != body_bytes) break;
    // Frames lost to damage become silence of the same length, so the sound after them
    // does not move.
    pcm_out.Silence(kSilence, LostFrames(frame_start - next_due, info.frame_length));
    next_due = frame_start + info.frame_length;
    const int produced = Ac3DecodeFrame(*decoder, std::span(frame).first(info.frame_length), pcm);
    if (produced > 0) {
      pcm_out.Append(std::span(pcm).first(static_cast<size_t>(produced)));
      decoded_any = true;
    } else {
      pcm_out.Append(kSilence);
    }
    if (pcm_out.limit_reached) break;

    // A damaged header is passed over like any other damage: the search goes on after it.
    bool found = false;
    while (!found && FindAc3Sync(ac3.get())) {
      frame_start = std::ftell(ac3.get()) - 2;
      frame[0] = 0x0B;
      frame[1] = 0x77;
      if (std::fread(frame.data() + 2, 1, kAc3HeaderBytes - 2, ac3.get()) < kAc3HeaderBytes - 2) {
        break;
      }
      info = Ac3SyncInfo(frame_header);
      found = info.valid;
      if (!found) std::fseek(ac3.get(), frame_start + 2, SEEK_SET);
    }
    if (!found) break;
    sample_rate = info.sample_rate;
    body_bytes = info.frame_length - kAc3HeaderBytes;
  }
  written = pcm_out.ok;
  const uint32_t data_size = pcm_out.size;

  BuildWavHeader(header, static_cast<uint32_t>(sample_rate), data_size);
  written = written && std::fseek(wav.get(), 0, SEEK_SET) == 0 && WriteAll(wav.get(), header.bytes);
  if (!written) error = errno;
  // A read error looks like the end of the input to fread; it must not pass for a whole track.
  const bool read_whole = !std::ferror(ac3.get());
  if (!wav.Close() && written) {
    written = false;
    error = errno;
  }
  return written && read_whole && decoded_any && data_size > 0;
}
