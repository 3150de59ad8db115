#include <optional>

#include "engine/three_passes.h"

namespace {

struct PlacedSoundCase {
  OutputFormat format;
  int64_t sound_start;  // where the WAV starts against the picture, microseconds
};

std::string CaseName(const ::testing::TestParamInfo<PlacedSoundCase>& info) {
  return std::string(info.param.format.name) +
         (info.param.sound_start < 0 ? "_SoundFromBeforeThePicture" : "_SoundFromAfterIt");
}

// Sound encoded ahead of the final pass, lined up for the container it will be joined in,
// then copied whole, against the same sound encoded by the final pass itself.
class PlacedSoundTest : public ThreePassTest,
                        public ::testing::WithParamInterface<PlacedSoundCase> {
 protected:
  std::filesystem::path Wav() const { return scratch / "sound.wav"; }

  void Join(const OutputFormat& format, const std::filesystem::path& sound,
            const std::filesystem::path& output, int64_t sound_start,
            std::optional<int64_t> placed_end) {
    FinalInputs inputs;
    inputs.picture_file = VideoTemp(format);
    inputs.sound_file = sound;
    inputs.output = output;
    inputs.copy_sound = placed_end.has_value();
    inputs.placement.second_input_start = sound_start;
    inputs.placement.placed_end = placed_end;
    ASSERT_TRUE(RunJob(*engine, FinalJoinRequest(format.row, PassChoices{}.Encoding(), inputs))
                    .made_file());
  }

  // Encodes the WAV as the final pass would, into a file between the passes.
  JobOutcome EncodeAhead(const OutputFormat& format, int64_t sound_start,
                         const std::filesystem::path& output) {
    return RunJob(*engine, SoundAheadRequest(format.row, 128000, Wav(), output, sound_start));
  }

  static std::string SoundPackets(const std::filesystem::path& file) {
    return RunCommand(
        "ffprobe -v error -select_streams a -show_packets -show_data_hash md5 "
        "-show_entries packet=pts,dts,duration,size,data_hash -of csv " +
        ShellQuote(file.string()));
  }
};

TEST_P(PlacedSoundTest, CopiedAheadEqualsEncodedInTheFinalPass) {
  const OutputFormat& format = GetParam().format;
  const int64_t sound_start = GetParam().sound_start;
  ASSERT_TRUE(VideoPass(format, ClipPath("avchd.mts")).made_file());
  RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(ClipPath("avchd.mts").string()) +
             " -vn -ac 2 -ar 48000 -c:a pcm_s16le " + ShellQuote(Wav().string()));

  const std::filesystem::path encoded_last =
      scratch / (std::string("last.") + format.row.extension);
  Join(format, Wav(), encoded_last, sound_start, std::nullopt);

  const std::filesystem::path between = scratch / "sound.nut";
  const JobOutcome ahead = EncodeAhead(format, sound_start, between);
  ASSERT_TRUE(ahead.made_file());
  ASSERT_GT(ahead.sound_packets_written, 0);
  ASSERT_GT(ahead.sound_end_time, ahead.first_sound_packet_time);
  const std::filesystem::path copied = scratch / (std::string("ahead.") + format.row.extension);
  Join(format, between, copied, ahead.first_sound_packet_time, ahead.sound_end_time);

  const std::string expected = SoundPackets(encoded_last);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(SoundPackets(copied), expected);
  EXPECT_EQ(Probe(copied).duration, Probe(encoded_last).duration);
  EXPECT_EQ(DecodeErrors(copied), "");
}

// MP4 marks the encoder's delay, the others have it taken out of the sound; the DVD's sound
// is encoded to AC-3 when the recording's is not AC-3.
INSTANTIATE_TEST_SUITE_P(
    Formats, PlacedSoundTest,
    ::testing::Values(PlacedSoundCase{kMp4, -40000}, PlacedSoundCase{kMp4, 30000},
                      PlacedSoundCase{kAvi, -40000}, PlacedSoundCase{kFlv, 30000},
                      PlacedSoundCase{kMpeg1, -40000}, PlacedSoundCase{kMpeg2, 30000}),
    CaseName);

}  // namespace
