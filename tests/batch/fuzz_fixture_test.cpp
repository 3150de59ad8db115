// Inputs that fuzzing (scripts/fuzz) found to break the program, kept as small fixtures.
// A recording goes through the engine jobs the batch runs on a source, as the fuzz target
// does: the first byte picks the output format, the rest is the recording. A damaged source
// may fail to convert; it must never bring the program down.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/job/job_runner.h"
#include "engine/job/pass_requests.h"
#include "engine/input/recording_check.h"
#include "support/media_probe.h"

namespace {

class FuzzFixtureTest : public ::testing::Test {
 protected:
  void RunBatchJobs(const std::string& fixture) {
    std::ifstream in(std::filesystem::path(TOVALIN_FIXTURE_DIR) / "engine_job" / fixture,
                     std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(bytes.empty()) << fixture;
    const FormatRow& format =
        kFormatTable[static_cast<unsigned char>(bytes[0]) % kFormatTable.size()];
    const std::filesystem::path source = scratch / "source.mts";
    std::ofstream(source, std::ios::binary) << bytes.substr(1);
    ASSERT_EQ(RecordingProblem(source), "") << fixture;

    RunJob(*engine, SoundCopyOutRequest(source, scratch / "audio.ac3", true));
    const EncodingChoices choices{.width = 64,
                                  .height = 48,
                                  .fps = 25.0f,
                                  .video_bit_rate = 500000,
                                  .audio_bit_rate = 128000};
    picture_pass =
        RunJob(*engine, PicturePassRequest(format, choices, source,
                                           scratch / (std::string("video.") + format.extension)));
  }

  ConversionStatus status;
  std::unique_ptr<Engine> engine =
      InitEngine(status, nullptr, [](const std::string&, const std::string&) {});
  ScratchDir scratch;
  JobOutcome picture_pass;
};

// The H.264 stream's parameter sets are damaged, so after the inputs open the video stream
// has no picture size and no pixel format: libswscale used to assert on them and end the
// program. The picture pass now refuses the stream.
TEST_F(FuzzFixtureTest, AVideoStreamWithoutPictureSizeDoesNotAbort) {
  RunBatchJobs("no_picture_size");
  EXPECT_EQ(picture_pass.failure, JobFailure::kUndecodable);
}

}  // namespace
