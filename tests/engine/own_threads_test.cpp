// x264, x265 and SVT-AV1 run on the job's threads at a constant quality: the same thread count
// gives the same bytes, however many cores the machine has.

#include <sched.h>

#include <fstream>
#include <iterator>

#include "engine/three_passes.h"

namespace {

std::string Bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::string StreamFacts(const std::filesystem::path& path, const std::string& entries) {
  return RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=" + entries +
                    " -of default=nw=1:nk=1 " + ShellQuote(path.string()));
}

// Runs `work` as on a machine with one core: the threads the encoders start inherit it.
template <typename Work>
void OnOneCore(Work work) {
  cpu_set_t all;
  sched_getaffinity(0, sizeof all, &all);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  sched_setaffinity(0, sizeof one, &one);
  work();
  sched_setaffinity(0, sizeof all, &all);
}

struct EncoderCase {
  OutputFormat format;
  const char* tag;       // as ffprobe shows the picture's four-character code
  const char* settings;  // what the encoder writes of its settings into the stream; "": none
};

class OwnThreadsTest : public ThreePassTest, public ::testing::WithParamInterface<EncoderCase> {
 protected:
  // A second of moving picture, small: these encoders are slow. In BT.709 colours, as an HD
  // camera says its are.
  std::filesystem::path Source() {
    const std::filesystem::path source = scratch / "source.mkv";
    RunCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=1 "
        "-c:v libx264 -preset ultrafast -color_primaries bt709 -color_trc bt709 "
        "-colorspace bt709 " +
        ShellQuote(source.string()));
    return source;
  }

  std::string Encode(const std::filesystem::path& source, int threads) {
    engine->settings.thread_count = threads;
    PassChoices choices;
    choices.width = 320;
    choices.height = 240;
    choices.video_bit_rate = 0;
    EXPECT_TRUE(VideoPass(GetParam().format, source, choices).made_file());
    const std::string bytes = Bytes(VideoTemp(GetParam().format));
    std::filesystem::remove(VideoTemp(GetParam().format));
    return bytes;
  }
};

TEST_P(OwnThreadsTest, TheSameThreadCountGivesTheSameBytesOnAnyMachine) {
  const std::filesystem::path source = Source();
  const std::string first = Encode(source, 2);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == Encode(source, 2));
  std::string on_one_core;
  OnOneCore([&] { on_one_core = Encode(source, 2); });
  EXPECT_TRUE(first == on_one_core);
}

TEST_P(OwnThreadsTest, ConstantQualityInFourTwoZeroWithTheTagPlayersLookForAndTheColours) {
  const EncoderCase& test = GetParam();
  engine->settings.thread_count = 2;
  PassChoices choices;
  choices.width = 320;
  choices.height = 240;
  choices.video_bit_rate = 0;
  ASSERT_TRUE(VideoPass(test.format, Source(), choices).made_file());
  const ProbedFile probed = Probe(VideoTemp(test.format));
  ASSERT_EQ(probed.Count("video"), 1);
  EXPECT_EQ(probed.First("video")->codec_name, test.format.video_codec);
  EXPECT_EQ(probed.First("video")->pix_fmt, "yuv420p");
  EXPECT_EQ(probed.First("video")->frames, 25);
  EXPECT_EQ(StreamFacts(VideoTemp(test.format), "codec_tag_string"), std::string(test.tag) + "\n");
  EXPECT_EQ(StreamFacts(VideoTemp(test.format), "color_space,color_transfer,color_primaries"),
            "bt709\nbt709\nbt709\n");
  if (*test.settings) {
    EXPECT_NE(Bytes(VideoTemp(test.format)).find(test.settings), std::string::npos)
        << test.settings;
  }
  EXPECT_EQ(DecodeErrors(VideoTemp(test.format)), "");
}

INSTANTIATE_TEST_SUITE_P(Encoders, OwnThreadsTest,
                         ::testing::Values(EncoderCase{kH264, "avc1",
                                                       "threads=3 lookahead_threads=1"},
                                           EncoderCase{kH265, "hvc1", "crf=28.0"},
                                           EncoderCase{kAv1, "[0][0][0][0]", ""}),
                         [](const auto& info) { return std::string(info.param.format.name); });

}  // namespace
