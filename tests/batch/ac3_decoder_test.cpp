/*
 * Checks the AC-3 header reader and the single-frame decoder. Header builds the five bytes the
 * sync-info check reads, so the rate and length tables can be driven without media. The decoder
 * fixture encodes a short 5.1 stream with FFmpeg and cuts it into frames with SplitFrames. It then
 * feeds whole, trimmed, padded, relabelled and randomly damaged frames through one decoder that
 * lives for the whole test, and checks after the refusals that a good frame still decodes.
 */
#include "batch/ac3_decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "batch/ac3_test_media.h"
#include "support/media_probe.h"

namespace {

// Bytes 0 and 1 are the sync word under test and bytes 2 and 3 are fixed. Byte 4 puts the rate
// code in its top two bits and the size code in the low six: fscod 1 with frmsizecod 37 gives 0x40
// | 0x25 = 0x65.
std::array<uint8_t, kAc3HeaderBytes> Header(uint8_t sync_first, uint8_t sync_second, int fscod,
                                            int frmsizecod) {
  return {sync_first, sync_second, 0x12, 0x34, static_cast<uint8_t>(fscod << 6 | frmsizecod)};
}

TEST(Ac3SyncInfoTest, ReadsTheRateAndLengthFromTheFirstFiveBytes) {
  struct Case {
    int fscod;
    int frmsizecod;
    int sample_rate;
    int frame_length;
  };
  // Both an even and an odd size code are listed at 44.1 kHz because there an odd code adds two
  // bytes: code 0 gives 138 and code 1 gives 140. Code 37 is the last entry at every rate.
  for (const Case& c : {Case{1, 0, 44100, 138}, Case{1, 1, 44100, 140}, Case{2, 37, 32000, 3840},
                        Case{0, 0, 48000, 128}, Case{0, 30, 48000, 1792}, Case{0, 37, 48000, 2560},
                        Case{1, 37, 44100, 2788}}) {
    SCOPED_TRACE(testing::Message() << "fscod " << c.fscod << " frmsizecod " << c.frmsizecod);
    const auto header = Header(0x0B, 0x77, c.fscod, c.frmsizecod);
    const Ac3FrameInfo info = Ac3SyncInfo(header);
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.sample_rate, c.sample_rate);
    EXPECT_EQ(info.frame_length, c.frame_length);
  }
}

TEST(Ac3SyncInfoTest, RefusesWhatIsNoFrameHeader) {
  // A reserved rate code (3), size codes past the last entry (38 and 63), a wrong second sync
  // byte, the sync bytes swapped, and all zeros must each be refused, with the sample rate left at
  // zero.
  for (const auto& header :
       {Header(0x0B, 0x77, 3, 0), Header(0x0B, 0x77, 0, 38), Header(0x0B, 0x77, 2, 63),
        Header(0x0B, 0x78, 0, 0), Header(0x77, 0x0B, 0, 0), Header(0, 0, 0, 0)}) {
    const Ac3FrameInfo info = Ac3SyncInfo(header);
    EXPECT_FALSE(info.valid) << int{header[0]} << " " << int{header[1]} << " " << int{header[4]};
    EXPECT_EQ(info.sample_rate, 0);
  }
}

class Ac3DecodeFrameTest : public ::testing::Test {
 protected:
  // The decoder member is opened while the fixture is constructed, before SetUp runs, so SetUp
  // only checks it. At least three frames are required because the tests index frames[2].
  void SetUp() override {
    EncodeAc3(scratch / "surround.ac3",
              {.source = kSurroundTones, .bit_rate = "448k", .seconds = 0.2});
    frames = SplitFrames(ReadBytes(scratch / "surround.ac3"));
    ASSERT_GE(frames.size(), 3u);
    ASSERT_TRUE(decoder);
  }
  int Decode(const Bytes& frame) { return Ac3DecodeFrame(*decoder, frame, pcm); }

  ScratchDir scratch;
  std::vector<Bytes> frames;
  Ac3Decoder decoder = OpenAc3Decoder();
  std::array<uint8_t, kAc3FramePcmBytes> pcm{};
};

TEST_F(Ac3DecodeFrameTest, DecodesOnlyOneWholeA52Frame) {
  const Bytes& whole = frames[1];
  EXPECT_EQ(Decode(whole), static_cast<int>(kAc3FramePcmBytes));

  // Each variant differs from a good frame in one way: a byte short, a byte long, or a bitstream
  // id in the top five bits of byte 5. Every one must give no PCM at all.
  Bytes short_by_one(whole.begin(), whole.end() - 1);
  Bytes with_extra_byte = whole;
  with_extra_byte.push_back(0);
  Bytes enhanced = whole;  // bitstream id 16: E-AC-3, which liba52 cannot decode
  enhanced[5] = 16 << 3;
  Bytes unknown_id = whole;  // bitstream id 31, past every table liba52 keeps
  unknown_id[5] = 31 << 3;
  for (const Bytes& refused : {short_by_one, with_extra_byte, enhanced, unknown_id, Bytes{}}) {
    EXPECT_EQ(Decode(refused), 0) << refused.size() << " bytes";
  }
  EXPECT_EQ(Decode(frames[2]), static_cast<int>(kAc3FramePcmBytes))
      << "a refused frame must not spoil the next";
}

// Damaged frames are what a broken recording hands the decoder; under the sanitizers this
// also shows that no sample conversion overflows.
TEST_F(Ac3DecodeFrameTest, DamagedFramesGiveAFrameOfSoundOrNothing) {
  // Only bytes from offset 7 onward are overwritten, so the sync word and the header fields
  // survive and the decoder gets past the sync check. Each of the 3000 rounds changes between 1
  // and 64 bytes, cycling through the frames.
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    Bytes frame = frames[round % frames.size()];
    const int damaged_bytes = 1 + static_cast<int>(random() % 64);
    for (int i = 0; i < damaged_bytes; ++i) {
      frame[7 + random() % (frame.size() - 7)] = static_cast<uint8_t>(random());
    }
    const int produced = Decode(frame);
    ASSERT_TRUE(produced == 0 || produced == static_cast<int>(kAc3FramePcmBytes)) << produced;
  }
  // A good frame after all that damage must still decode to a whole frame of PCM.
  EXPECT_EQ(Decode(frames[0]), static_cast<int>(kAc3FramePcmBytes));
}

}  // namespace
