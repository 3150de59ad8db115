/*
 * Tests the AC-3 to WAV extraction: the 44-byte WAV header builder, the sync-word scanner, and
 * Ac3WavExtractor, which writes 16-bit stereo WAV with one 6144-byte stretch of PCM per frame. The
 * fixture encodes one stereo stream per test. Each case joins those frames with damage, junk or
 * cuts, writes them to audio.ac3, extracts to audio.wav, and checks the header against the file
 * and the PCM frame by frame. One WavHeader record in the fixture is passed to every extraction,
 * so a later call sees the header an earlier one left.
 */
#include "batch/ac3_wav_extractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "batch/ac3_decoder.h"
#include "batch/ac3_test_media.h"
#include "support/media_probe.h"

namespace {

// The top byte is widened to 32 bits before shifting, because a byte promoted to int and shifted
// by 24 could reach the sign bit.
uint32_t Le32(const Bytes& bytes, size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

std::string Tag(const Bytes& bytes, size_t offset) {
  return std::string(bytes.begin() + offset, bytes.begin() + offset + 4);
}

Bytes Text(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Bytes written as a hex dump; spaces are for the reader.
Bytes Hex(std::string_view digits) {
  // Once spaces are skipped, digits are taken two at a time; a lone trailing digit is dropped.
  Bytes bytes;
  std::string pair;
  for (char digit : digits) {
    if (digit == ' ') continue;
    pair += digit;
    if (pair.size() == 2) {
      bytes.push_back(static_cast<uint8_t>(std::stoi(pair, nullptr, 16)));
      pair.clear();
    }
  }
  return bytes;
}

TEST(WavHeaderTest, BuildsEveryFieldForStereo16Bit) {
  WavHeader header;
  // A default-built record is all zero, which is the state the first extraction in a process
  // meets.
  EXPECT_EQ(header.bytes, decltype(header.bytes){}) << "a fresh record is all zero";

  // Five frames of 6144 bytes make 30720 bytes of data, so the RIFF size is 30756, which is 0x7824
  // written little-endian.
  BuildWavHeader(header, 48000, 6144 * 5);
  const Bytes built(header.bytes.begin(), header.bytes.end());
  const Bytes expected =
      Hex("52494646 24780000 57415645"   // "RIFF", 30720 + 36, "WAVE"
          "666d7420 10000000 0100 0200"  // "fmt ", 16 bytes, PCM, two channels
          "80bb0000 00ee0200 0400 1000"  // 48000 Hz, 192000 bytes a second, 4-byte pairs, 16 bits
          "64617461 00780000");          // "data", 30720
  EXPECT_EQ(built, expected);
}

TEST(WavHeaderTest, NoDataLeavesBothSizesZero) {
  WavHeader header;
  // Building over a record that held 48 kHz and data shows that every field is rewritten. At 44100
  // Hz the byte rate is 44100 × 4 = 176400, and with no data the RIFF size is zero rather than 36.
  BuildWavHeader(header, 48000, 6144);
  BuildWavHeader(header, 44100, 0);
  const Bytes built(header.bytes.begin(), header.bytes.end());
  EXPECT_EQ(Tag(built, 0), "RIFF");
  EXPECT_EQ(Le32(built, 4), 0u);
  EXPECT_EQ(Le32(built, 24), 44100u);
  EXPECT_EQ(Le32(built, 28), 176400u);
  EXPECT_EQ(Tag(built, 36), "data");
  EXPECT_EQ(Le32(built, 40), 0u);
}

TEST(FindAc3SyncTest, StopsJustAfterTheFirstSyncWord) {
  struct Case {
    Bytes input;
    bool found;
    long position_after;
  };
  // position_after is where the file stands after the scan: just past the 0x77 of the first sync
  // word, or at the end of the input when there is none. In the fourth case a leading 0x77 and
  // repeated 0x0B bytes are passed over.
  const Case cases[] = {
      {{0x0B, 0x77, 0x0B, 0x77}, true, 2},
      {{0x00, 0x0B, 0x77}, true, 3},
      {{0x0B, 0x0B, 0x77}, true, 3},  // a first byte of the word, then the whole word
      {{0x77, 0x0B, 0x0B, 0x0B, 0x77, 0x00}, true, 5},
      {{0x0B, 0x00, 0x77}, false, 3},
      {{0x77, 0x0B}, false, 2},
      {{0x0B}, false, 1},
      {{}, false, 0},
  };
  for (const Case& c : cases) {
    // tmpfile gives an unnamed file that fclose removes. Writing is skipped for empty input, and
    // rewind returns to the start before the scan.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    ASSERT_TRUE(file);
    if (!c.input.empty()) std::fwrite(c.input.data(), 1, c.input.size(), file.get());
    std::rewind(file.get());
    EXPECT_EQ(FindAc3Sync(file.get()), c.found) << testing::PrintToString(c.input);
    EXPECT_EQ(std::ftell(file.get()), c.position_after) << testing::PrintToString(c.input);
  }
}

// usable is what the extractor returned; wav is whatever audio.wav holds afterwards, and it is
// empty if the file could not be read.
struct Extraction {
  bool usable = false;
  Bytes wav;
};

class Ac3WavExtractorTest : public ::testing::Test {
 protected:
  // The stream most cases start from: stereo at 48 kHz, 192 kbit/s, 768-byte frames.
  const std::vector<Bytes>& Frames() {
    // The stream is encoded only on the first call in a test. Later calls return the cached
    // frames, which the tests copy before changing them.
    if (frames_.empty()) {
      EncodeAc3(scratch / "stereo.ac3", {.source = kStereoTones, .seconds = 0.2});
      frames_ = SplitFrames(ReadBytes(scratch / "stereo.ac3"));
      EXPECT_GE(frames_.size(), 5u);
    }
    return frames_;
  }
  int FrameCount() { return static_cast<int>(Frames().size()); }

  Extraction ExtractFile(const std::filesystem::path& ac3, uint32_t limit = kWavDataLimit) {
    const std::filesystem::path wav = scratch / "audio.wav";
    Extraction result;
    testing::internal::CaptureStdout();
    // The same header record goes to every extraction in a test, so whatever an earlier call left
    // in it is still there for the next.
    result.usable = Ac3WavExtractor(header, wav, ac3, limit);
    // Standard output is where tovalin-cli prints its results, whatever the sound was like.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    result.wav = ReadBytes(wav);
    return result;
  }
  Extraction Extract(const Bytes& ac3, uint32_t limit = kWavDataLimit) {
    WriteBytes(scratch / "audio.ac3", ac3);
    return ExtractFile(scratch / "audio.ac3", limit);
  }

  // A header that matches the file it heads and the rate and length the case expects.
  static void ExpectCompleteWav(const Extraction& result, uint32_t sample_rate,
                                uint32_t data_size) {
    // The file must be exactly the header plus the data the header claims. With no data the RIFF
    // size is zero, not 36.
    ASSERT_EQ(result.wav.size(), 44u + data_size);
    EXPECT_EQ(Tag(result.wav, 0), "RIFF");
    EXPECT_EQ(Le32(result.wav, 4), data_size == 0 ? 0 : data_size + 36);
    EXPECT_EQ(Tag(result.wav, 8), "WAVE");
    EXPECT_EQ(Le32(result.wav, 24), sample_rate);
    EXPECT_EQ(Le32(result.wav, 28), sample_rate * 4);
    EXPECT_EQ(Le32(result.wav, 40), data_size);
  }

  // The PCM that the frame at `index` became.
  static Bytes Pcm(const Extraction& result, size_t index) {
    // Each frame fills 6144 bytes after the 44-byte header, so frame 3 starts at 44 + 3 × 6144 =
    // 18476. A file that is too short gives empty bytes, which never equal a frame of silence.
    const size_t start = 44 + index * 6144;
    if (result.wav.size() < start + 6144) return {};
    return Bytes(result.wav.begin() + start, result.wav.begin() + start + 6144);
  }

  ScratchDir scratch;
  WavHeader header;

 private:
  std::vector<Bytes> frames_;
};

TEST_F(Ac3WavExtractorTest, EveryFrameIsDecodedAndCountedFromTheSecondOn) {
  const Extraction result = Extract(Join(Frames()));
  EXPECT_TRUE(result.usable);
  ExpectCompleteWav(result, 48000, 6144 * FrameCount());
  EXPECT_TRUE(std::equal(header.bytes.begin(), header.bytes.end(), result.wav.begin()))
      << "the record keeps the header last built";
}

TEST_F(Ac3WavExtractorTest, JunkBetweenAndAfterFramesChangesNothing) {
  const Extraction clean = Extract(Join(Frames()));
  // Each junk holds part of a sync word: a lone 0x0B, a doubled 0x0B, or 0x77 before 0x0B with a
  // stray 0x77 after. The scanner must pass over it without missing the sync word that follows.
  const Bytes junks[] = {{0x00, 0x00}, {0x0B, 0x0B}, {0x77, 0x0B, 0x00, 0x77}, {0x0B}};
  for (const Bytes& junk : junks) {
    SCOPED_TRACE(testing::PrintToString(junk));
    std::vector<Bytes> between = Frames();
    between[2].insert(between[2].end(), junk.begin(), junk.end());
    std::vector<Bytes> after = Frames();
    after.back().insert(after.back().end(), junk.begin(), junk.end());
    for (const Bytes& stream : {Join(between), Join(after)}) {
      const Extraction result = Extract(stream);
      EXPECT_TRUE(result.usable);
      // Junk between frames lies before the next sync word, and junk after the last frame is too
      // short to be a frame. Either way the WAV must match the clean one byte for byte.
      EXPECT_EQ(result.wav, clean.wav);
    }
  }
}

TEST_F(Ac3WavExtractorTest, InputEndingEarlyKeepsTheWholeFramesBeforeIt) {
  const Bytes stream = Join(Frames());
  const size_t last_start = stream.size() - Frames().back().size();
  const int n = FrameCount();
  struct Case {
    std::string_view where;
    size_t length;
    int frames_decoded;
  };
  // A cut anywhere from the last frame's sync word to its final byte loses that whole frame and
  // keeps every frame before it. Cutting the first frame at byte 300 leaves no frame, yet the WAV
  // header is still written at 48 kHz with both sizes zero.
  const Case cases[] = {
      {"inside the last frame's body", last_start + 300, n - 1},
      {"one byte short of the end", stream.size() - 1, n - 1},
      {"inside the last frame's header", last_start + 3, n - 1},
      {"inside the last sync word", last_start + 1, n - 1},
      {"inside the first frame's body", 300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const Extraction result = Extract(Bytes(stream.begin(), stream.begin() + c.length));
    EXPECT_EQ(result.usable, c.frames_decoded > 0);
    ExpectCompleteWav(result, 48000, 6144 * c.frames_decoded);
  }
}

// Damage never moves the sound after it: a frame that cannot be read, or bytes passed over to
// find the next frame, become silence of the same length.
TEST_F(Ac3WavExtractorTest, AnInvalidHeaderIsPassedOverAndItsFrameBecomesSilence) {
  for (const uint8_t bad_code : {uint8_t{0xC0}, uint8_t{0x26}}) {  // rate code 3, size code 38
    std::vector<Bytes> frames = Frames();
    frames[3][4] = bad_code;
    const Extraction result = Extract(Join(frames));
    EXPECT_TRUE(result.usable);
    ExpectCompleteWav(result, 48000, 6144 * FrameCount());
    // The refused frame keeps its 6144-byte slot as zeros, so the frames after it stay at their
    // own times.
    EXPECT_EQ(Pcm(result, 3), Bytes(6144, 0));
    // What came before is untouched and what comes after is where it was (the decoder's
    // state, its dither included, makes the later samples differ a little).
    EXPECT_EQ(Pcm(result, 2), Pcm(Extract(Join(Frames())), 2));
    EXPECT_NE(Pcm(result, FrameCount() - 1), Bytes(6144, 0));
  }
}

TEST_F(Ac3WavExtractorTest, UndecodableFramesBecomeSilence) {
  std::vector<Bytes> frames = Frames();
  // A bitstream id of 16 in the top five bits of byte 5 keeps every header valid while no frame
  // can be decoded.
  for (Bytes& frame : frames) frame[5] = 16 << 3;  // E-AC-3's bitstream id
  EXPECT_FALSE(Extract(Join(frames)).usable);      // nothing but silence is no sound

  frames = Frames();
  // With only frame 2 lost, the file still has sound and the lost frame keeps its slot.
  frames[2][5] = 16 << 3;
  const Extraction one_lost = Extract(Join(frames));
  EXPECT_TRUE(one_lost.usable);
  ExpectCompleteWav(one_lost, 48000, 6144 * FrameCount());
  EXPECT_EQ(Pcm(one_lost, 2), Bytes(6144, 0));
}

TEST_F(Ac3WavExtractorTest, BytesLostMidStreamBecomeSilenceOfTheFramesTheyHeld) {
  std::vector<Bytes> frames = Frames();
  Bytes damaged = Join(std::vector<Bytes>(frames.begin(), frames.begin() + 2));
  // 0x55 contains no byte of the sync word, so the scanner skips all 1536 bytes. Frames 2 and 3
  // are left out, and their place becomes two frames of silence, which keeps the total frame count
  // unchanged.
  damaged.insert(damaged.end(), 2 * 768, 0x55);  // two frames' worth of garbage
  const Bytes rest = Join(std::vector<Bytes>(frames.begin() + 4, frames.end()));
  damaged.insert(damaged.end(), rest.begin(), rest.end());
  const Extraction result = Extract(damaged);
  EXPECT_TRUE(result.usable);
  ExpectCompleteWav(result, 48000, 6144 * FrameCount());
  EXPECT_EQ(Pcm(result, 2), Bytes(6144, 0));
  EXPECT_EQ(Pcm(result, 3), Bytes(6144, 0));
}

TEST_F(Ac3WavExtractorTest, WithoutAFirstFrameTheWavIsAZeroPlaceholder) {
  const Bytes zeros(44, 0);
  // First in the process: the record is still all zero.
  Extraction result = Extract({});
  EXPECT_FALSE(result.usable);
  EXPECT_EQ(result.wav, zeros);

  // After a good file the record holds its header, which must not end up over no sound.
  ASSERT_TRUE(Extract(Join(Frames())).usable);
  struct Case {
    std::string_view what;
    Bytes input;
  };
  Bytes bad_first = Join(Frames());
  bad_first[4] = 0xC0;
  // The four-byte input holds a sync word but stops short of the five-byte header. The bad first
  // header carries rate code 3.
  const Case cases[] = {
      {"empty", {}},
      {"four bytes", {0x0B, 0x77, 0x12, 0x34}},
      {"an invalid first header", bad_first},
      {"no sync word first", Text("not a sound track at all")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    result = Extract(c.input);
    EXPECT_FALSE(result.usable);
    // Each must give 44 zero bytes, not the header that the good file before it left in the
    // record.
    EXPECT_EQ(result.wav, zeros);
  }
}

TEST_F(Ac3WavExtractorTest, FilesThatCannotBeOpenedAreReported) {
  // A missing input still leaves audio.wav created, with nothing in it.
  Extraction missing_input = ExtractFile(scratch / "no such file.ac3");
  EXPECT_FALSE(missing_input.usable);
  EXPECT_TRUE(std::filesystem::exists(scratch / "audio.wav"));
  EXPECT_TRUE(missing_input.wav.empty());

  WriteBytes(scratch / "audio.ac3", Join(Frames()));
  testing::internal::CaptureStdout();
  // The output folder does not exist, so the WAV cannot be created. The extractor reports this
  // only through its result.
  const bool usable =
      Ac3WavExtractor(header, scratch / "no such folder" / "audio.wav", scratch / "audio.ac3");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(usable);
}

TEST_F(Ac3WavExtractorTest, SoundPastTheSizeLimitIsLeftOut) {
  // 13290 bytes is not a whole number of four-byte left and right pairs, so the data stops at
  // 13288, which is two frames plus 1000 bytes.
  const uint32_t limit = 6144 * 2 + 1002;
  const Extraction result = Extract(Join(Frames()), limit);
  EXPECT_TRUE(result.usable);
  ExpectCompleteWav(result, 48000, 6144 * 2 + 1000);  // whole left/right pairs only

  // A limit equal to all the data keeps every frame.
  const Extraction exact = Extract(Join(Frames()), 6144 * FrameCount());
  ExpectCompleteWav(exact, 48000, 6144 * FrameCount());  // sound that fits exactly is not cut
}

TEST_F(Ac3WavExtractorTest, EveryRateAndFrameSizeDecodes) {
  struct Case {
    Ac3Encoding encoding;
    std::string_view frames;
  };
  const Case cases[] = {
      {{.source = kStereoTones, .sample_rate = 32000, .bit_rate = "640k"},
       "3840 bytes, the longest A/52 frame"},
      {{.source = kMonoTone, .sample_rate = 44100, .bit_rate = "32k"}, "138 and 140 bytes in turn"},
      {{.source = kSurroundTones, .sample_rate = 48000, .bit_rate = "448k"}, "1792 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    const std::filesystem::path ac3 = scratch / "rate.ac3";
    EncodeAc3(ac3, c.encoding);
    // The frame count comes from the same file the extractor reads. Each frame, mono included,
    // must give 6144 bytes of 16-bit stereo.
    const int frames = static_cast<int>(SplitFrames(ReadBytes(ac3)).size());
    const Extraction result = ExtractFile(ac3);
    EXPECT_TRUE(result.usable);
    ExpectCompleteWav(result, c.encoding.sample_rate, 6144 * frames);
  }
}

// Signal-to-noise ratio of our samples against FFmpeg's decoder mixing down the same file.
// FFmpeg leaves a mono source mono; each of our two channels is then held against it.
double SnrAgainstFfmpeg(const std::filesystem::path& ac3, const Bytes& wav, int ffmpeg_channels) {
  // FFmpeg decodes the same file mixed to stereo and writes raw 16-bit samples to standard output,
  // which RunCommand returns.
  const std::string reference = RunCommand("ffmpeg -nostdin -v error -downmix stereo -i " +
                                           ShellQuote(ac3.string()) + " -f s16le -");
  const size_t our_samples = (wav.size() - 44) / 2;
  // This is 1 for a stereo reference and 2 for a mono one. With a mono reference, our samples i
  // and i + 1 (left and right) are both held against reference sample i / 2.
  const size_t per_reference_sample = 2 / ffmpeg_channels;
  EXPECT_EQ(reference.size() / 2 * per_reference_sample, our_samples);
  // The shorter length is used so a length mismatch, already reported, never reads past either
  // buffer.
  const size_t samples = std::min(reference.size() / 2 * per_reference_sample, our_samples);
  double signal = 0;
  double noise = 0;
  for (size_t i = 0; i < samples; ++i) {
    int16_t ours;
    int16_t theirs;
    std::memcpy(&ours, wav.data() + 44 + 2 * i, 2);
    std::memcpy(&theirs, reference.data() + 2 * (i / per_reference_sample), 2);
    // The subtraction is done in int, so a difference between two full-scale samples does not
    // wrap.
    const double difference = ours - theirs;
    signal += static_cast<double>(theirs) * theirs;
    noise += difference * difference;
  }
  // Noise is held at 1 or more so identical samples give a finite ratio instead of dividing by
  // zero. The 60 dB threshold the test applies means noise energy at most a millionth of the
  // signal's.
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

TEST_F(Ac3WavExtractorTest, TheSoundMatchesFfmpegsStereoMix) {
  struct Case {
    Ac3Encoding encoding;
    int ffmpeg_channels;
  };
  const Case cases[] = {
      {{.source = kStereoTones, .bit_rate = "192k", .seconds = 1}, 2},
      {{.source = kSurroundTones, .bit_rate = "448k", .seconds = 1}, 2},
      {{.source = kMonoTone, .bit_rate = "96k", .seconds = 1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding.source);
    const std::filesystem::path ac3 = scratch / "tones.ac3";
    EncodeAc3(ac3, c.encoding);
    const Extraction result = ExtractFile(ac3);
    ASSERT_TRUE(result.usable);
    const double snr = SnrAgainstFfmpeg(ac3, result.wav, c.ffmpeg_channels);
    EXPECT_GE(snr, 60.0);
  }
}

TEST_F(Ac3WavExtractorTest, TheCamcorderClipsSoundBecomesAWavOfTheSameLength) {
  const std::filesystem::path ac3 = scratch / "audio.ac3";
  // The clip's sound is copied out without re-encoding into a bare AC-3 file, which is the form
  // the extractor reads.
  RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(ClipPath("avchd.mts").string()) +
             " -map 0:a -c copy " + ShellQuote(ac3.string()));
  const Extraction result = ExtractFile(ac3);
  ASSERT_TRUE(result.usable);

  const ProbedFile clip = Probe(ClipPath("avchd.mts"));
  const ProbedFile wav = Probe(scratch / "audio.wav");
  const ProbedStream* source = clip.First("audio");
  const ProbedStream* sound = wav.First("audio");
  ASSERT_TRUE(source);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->codec_name, "pcm_s16le");
  EXPECT_EQ(sound->channels, 2);
  EXPECT_EQ(sound->sample_rate, 48000);
  // The lengths may differ by at most one AC-3 frame: 1536 samples at 48 kHz, which is 32 ms.
  EXPECT_NEAR(sound->duration, source->duration, 1536.0 / 48000);
  EXPECT_EQ(DecodeErrors(scratch / "audio.wav"), "");
}

}  // namespace
