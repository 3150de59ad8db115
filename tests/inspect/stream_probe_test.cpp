/*
 * Checks StreamProbe, which writes a clip's duration in whole seconds, returns 0 or -1, and blanks
 * the preview it is given. The suite shares one off-screen preview surface, set up once, and makes
 * its extra inputs with the ffmpeg command in a scratch directory. Each case first paints the
 * preview green, so that only a clear can make it black, and seeds the duration with kUntouched,
 * so that any write shows.
 */
#include "inspect/stream_probe.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "preview/preview_surface.h"
#include "support/media_probe.h"

namespace {

// No clip here lasts this long, so an unchanged value shows the probe wrote nothing.
constexpr std::int32_t kUntouched = 77;

class StreamProbeTest : public ::testing::Test {
 protected:
  // SDL has one screen per process, so the tests share one preview, as the program does.
  static void SetUpTestSuite() { InitPreviewSurface(preview, 0, 32, 24); }
  void SetUp() override { ASSERT_NE(preview.screen, nullptr) << SDL_GetError(); }

  // Something other than black, so that only a clear can make it black.
  static void PaintPreview() {
    SDL_FillRect(preview.screen, nullptr, SDL_MapRGB(preview.screen->format, 0, 200, 0));
  }

  static bool PreviewIsBlack() {
    PreviewPixels pixels;
    // A failed copy counts as not black; black is opaque, 0xff000000.
    if (!CopyPreviewPixels(&preview, pixels)) return false;
    return pixels.rgb32 == std::vector<std::uint32_t>(pixels.rgb32.size(), 0xff000000);
  }

  void Make(const std::string& ffmpeg_arguments, const std::filesystem::path& output) {
    RunCommand("ffmpeg -nostdin -v error -y " + ffmpeg_arguments + " " +
               ShellQuote(output.string()));
    // ffmpeg's messages are reduced to errors and the command's status is not checked, so a
    // missing output file is the sign that it failed.
    ASSERT_TRUE(std::filesystem::exists(output)) << ffmpeg_arguments;
  }

  static inline PreviewSurface preview;
  ScratchDir scratch;
};

TEST_F(StreamProbeTest, GivesWholeSecondsCutTowardZeroAndBlanksThePreview) {
  const std::filesystem::path short_tone = scratch / "short_tone.wav";
  // 2.9 seconds of silence shows the fraction is cut off: it must give 2, not 3.
  Make("-f lavfi -i anullsrc=r=8000:cl=mono -t 2.9 -c:a pcm_u8", short_tone);
  struct Case {
    std::filesystem::path path;
    std::int32_t seconds;
  };
  for (const Case& clip : {Case{ClipPath("avchd.mts"), 3}, Case{ClipPath("anamorphic.mts"), 2},
                           Case{ClipPath("truncated.mts"), 1}, Case{ClipPath("tone.wav"), 3},
                           Case{ClipPath("video_only.avi"), 3}, Case{short_tone, 2}}) {
    PaintPreview();
    std::int32_t duration = kUntouched;
    EXPECT_EQ(StreamProbe(clip.path, &preview, duration), 0) << clip.path;
    EXPECT_EQ(duration, clip.seconds) << clip.path;
    EXPECT_TRUE(PreviewIsBlack()) << clip.path;
  }
}

TEST_F(StreamProbeTest, AStreamWithoutAContainerDurationGivesZero) {
  const std::filesystem::path bare = scratch / "bare.h264";
  Make("-i " + ShellQuote(ClipPath("avchd.mts").string()) + " -map 0:v -c copy -f h264", bare);
  // The raw stream has no container duration; the probe reports that as 0 seconds and still
  // succeeds.
  ASSERT_EQ(Probe(bare).duration, 0.0);
  std::int32_t duration = kUntouched;
  EXPECT_EQ(StreamProbe(bare, &preview, duration), 0);
  EXPECT_EQ(duration, 0);
}

TEST_F(StreamProbeTest, AFileTheLibraryCannotReadFailsAndTheDurationIsLeftAlone) {
  // The last path is a directory.
  for (const std::filesystem::path& path : {ClipPath("no_such_clip.mts"), ClipPath("empty.mts"),
                                            ClipPath("not_media.mts"), scratch.path()}) {
    PaintPreview();
    std::int32_t duration = kUntouched;
    EXPECT_EQ(StreamProbe(path, &preview, duration), -1) << path;
    EXPECT_EQ(duration, kUntouched) << path;
    EXPECT_TRUE(PreviewIsBlack()) << path;
  }
}

TEST_F(StreamProbeTest, ANameThatLooksLikeAProtocolIsReadAsTheLocalFile) {
  std::filesystem::copy_file(ClipPath("avchd.mts"), scratch / "concat:avchd.mts");
  // Relative, as a dropped name may be: the library looks for a protocol only at the start.
  const std::filesystem::path working = std::filesystem::current_path();
  // The working directory is put back right after the call, before any assertion can end the test.
  std::filesystem::current_path(scratch.path());
  std::int32_t duration = kUntouched;
  // A null preview is accepted.
  const int result = StreamProbe("concat:avchd.mts", nullptr, duration);
  std::filesystem::current_path(working);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(duration, 3);
}

// Sets the Duration element of a Matroska file, a big-endian double in milliseconds.
void ForgeMatroskaDuration(const std::filesystem::path& path, double milliseconds) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  in.close();
  // The Matroska Duration ID followed by a size byte for eight bytes; the first match in the file
  // is taken.
  const size_t element = bytes.find("\x44\x89\x88");
  ASSERT_NE(element, std::string::npos);
  auto value = std::bit_cast<std::uint64_t>(milliseconds);
  // The lowest byte goes to the last position, so the double is stored big-endian.
  for (int i = 7; i >= 0; --i, value >>= 8) bytes[element + 3 + i] = static_cast<char>(value);
  // Writes the whole changed file back over the original.
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(StreamProbeTest, ADurationPastTheCountGivesTheLongestInsteadOfWrappingRound) {
  const std::filesystem::path forged = scratch / "forged.mkv";
  Make("-f lavfi -i anullsrc=r=8000:cl=mono -t 1 -c:a pcm_s16le", forged);
  // 2^32 + 90 seconds: its low 32 bits would read as a plausible 90.
  ForgeMatroskaDuration(forged, (4294967296.0 + 90) * 1000);
  std::int32_t duration = kUntouched;
  EXPECT_EQ(StreamProbe(forged, &preview, duration), 0);
  // The duration is clamped to the largest int32 instead of keeping the low 32 bits, which would
  // give 90.
  EXPECT_EQ(duration, std::numeric_limits<std::int32_t>::max());
}

}  // namespace
