/*
 * Makes and handles bare AC-3 test streams. EncodeAc3 runs FFmpeg on an aevalsrc source to write a
 * file, and ReadBytes and WriteBytes move whole files to and from memory. SplitFrames cuts a
 * stream into frames by the lengths Ac3SyncInfo reads from each header, and Join puts the frames
 * back into one stream.
 */
#include "batch/ac3_test_media.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <span>

#include "batch/ac3_decoder.h"
#include "support/media_probe.h"

void EncodeAc3(const std::filesystem::path& path, const Ac3Encoding& encoding) {
  // aevalsrc takes its sample rate as the s option, so the rate is appended here rather than kept
  // in the source strings.
  const std::string source =
      std::string(encoding.source) + ":s=" + std::to_string(encoding.sample_rate);
  RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i " + ShellQuote(source) +
             " -t " + std::to_string(encoding.seconds) + " -c:a ac3 -b:a " +
             std::string(encoding.bit_rate) + " -f ac3 " + ShellQuote(path.string()));
  ASSERT_TRUE(std::filesystem::exists(path)) << "ffmpeg made no " << path;
}

Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened reads as no bytes, because the stream buffer of an unopened file
  // yields end of file at once.
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<Bytes> SplitFrames(const Bytes& stream) {
  std::vector<Bytes> frames;
  size_t start = 0;
  while (start + kAc3HeaderBytes <= stream.size()) {
    const Ac3FrameInfo info =
        Ac3SyncInfo(std::span(stream).subspan(start).first<kAc3HeaderBytes>());
    // Stops at the first header that is not valid, or whose frame would run past the end of the
    // stream.
    if (!info.valid || start + info.frame_length > stream.size()) break;
    frames.emplace_back(stream.begin() + start, stream.begin() + start + info.frame_length);
    start += info.frame_length;
  }
  // Any trailing or broken bytes therefore fail the calling test. For example, three 768-byte
  // frames end with start at 2304, which is the stream's size.
  EXPECT_EQ(start, stream.size()) << "the stream does not split into whole frames";
  return frames;
}

Bytes Join(const std::vector<Bytes>& frames) {
  Bytes joined;
  for (const Bytes& frame : frames) joined.insert(joined.end(), frame.begin(), frame.end());
  return joined;
}
