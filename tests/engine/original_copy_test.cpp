// The formats that keep the camera's picture: the same H.264 units in the same order, the
// flags that say how to show them, and the sound copied or encoded as the container takes it.

#include <algorithm>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "engine/engine_fixture.h"
#include "engine/job/pass_requests.h"
#include "inspect/source_survey.h"

namespace {

using NalUnits = std::vector<std::string>;

// Splits a packet into its units whether it is stored with start codes (transport streams) or
// with four-byte lengths (Matroska, MP4). Trailing zero bytes belong to neither.
void AddUnits(const AVPacket& packet, NalUnits& units) {
  const auto* data = packet.data;
  const size_t size = static_cast<size_t>(packet.size);
  const auto add = [&units](const uint8_t* begin, const uint8_t* end) {
    while (end > begin && end[-1] == 0) --end;
    if (end > begin) units.emplace_back(reinterpret_cast<const char*>(begin), end - begin);
  };
  const bool start_codes = size >= 3 && data[0] == 0 && data[1] == 0 &&
                           (data[2] == 1 || (size >= 4 && data[2] == 0 && data[3] == 1));
  if (!start_codes) {
    for (size_t at = 0; at + 4 <= size;) {
      const size_t length = size_t{data[at]} << 24 | size_t{data[at + 1]} << 16 |
                            size_t{data[at + 2]} << 8 | data[at + 3];
      add(data + at + 4, data + std::min(size, at + 4 + length));
      at += 4 + length;
    }
    return;
  }
  const uint8_t* unit = nullptr;
  for (size_t at = 0; at + 3 <= size; ++at) {
    if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1) continue;
    if (unit) add(unit, data + at);
    unit = data + at + 3;
    at += 2;
  }
  if (unit) add(unit, data + size);
}

// Every unit of the file's picture in stored order, and how many packets held them.
struct PictureUnits {
  NalUnits units;
  int packets = 0;
};

PictureUnits ReadPictureUnits(const std::filesystem::path& path) {
  PictureUnits read;
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return read;
  const int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  AVPacket* packet = av_packet_alloc();
  while (video >= 0 && av_read_frame(context, packet) >= 0) {
    if (packet->stream_index == video) {
      AddUnits(*packet, read.units);
      ++read.packets;
    }
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&context);
  return read;
}

std::string CreationTime(const std::filesystem::path& path) {
  return RunCommand(
      "ffprobe -v error -show_entries format_tags=creation_time,DATE_UTC "
      "-of default=nw=1:nk=1 " +
      ShellQuote(path.string()));
}

// The subtitle pictures of the file's subtitle streams, as ffprobe decodes them, one line
// each; what goes wrong decoding them shows among them.
std::string DecodedSubtitles(const std::filesystem::path& path) {
  return RunCommand(
      "ffprobe -v error -select_streams s -show_entries subtitle=num_rects "
      "-of csv " +
      ShellQuote(path.string()) + " 2>&1");
}

// The sound decoded into 32-bit samples: 16- and 24-bit PCM compare sample for sample.
std::string SoundSamples(const std::filesystem::path& path) {
  return RunCommand("ffmpeg -nostdin -v error -i " + ShellQuote(path.string()) +
                    " -map 0:a -c:a pcm_s32le -f s32le -");
}

struct OriginalCase {
  const char* name;
  const char* format;  // as the format list shows it
  const char* clip;
  const char* audio_codec;
  int subtitles;  // streams the result keeps
};

class OriginalCopyTest : public EngineTest, public ::testing::WithParamInterface<OriginalCase> {
 protected:
  JobOutcome Copy(const FormatRow& format, const std::filesystem::path& source,
                  const std::filesystem::path& output) {
    const ProbedFile probed = Probe(source);
    OriginalInputs inputs;
    inputs.recording = source;
    inputs.output = output;
    inputs.sound_codec =
        avcodec_descriptor_get_by_name(probed.First("audio")->codec_name.c_str())->id;
    inputs.sound_channels = probed.First("audio")->channels;
    if (const int32_t bits = SurveySource(source).sound_bits; bits > 0) inputs.sound_bits = bits;
    inputs.metadata.creation_time = "2021-01-17T17:33:17+05:30";
    return RunJob(*engine, OriginalCopyRequest(format, 192000, inputs));
  }
};

TEST_P(OriginalCopyTest, KeepsTheCamerasPictureAsItIs) {
  const OriginalCase& test = GetParam();
  const FormatRow& format = *FindFormat(test.format);
  const std::filesystem::path source = ClipPath(test.clip);
  const std::filesystem::path output = scratch / (std::string("clip.") + format.extension);
  ASSERT_TRUE(Copy(format, source, output).made_file());

  const ProbedFile original = Probe(source);
  const ProbedFile result = Probe(output);
  ASSERT_EQ(result.Count("video"), 1);
  ASSERT_EQ(result.Count("audio"), 1);
  EXPECT_EQ(result.Count("subtitle"), test.subtitles);
  if (test.subtitles > 0) {
    EXPECT_EQ(result.First("subtitle")->codec_name, original.First("subtitle")->codec_name);
    EXPECT_EQ(DecodedSubtitles(output), DecodedSubtitles(source));
  }
  const ProbedStream& picture = *result.First("video");
  const ProbedStream& camera = *original.First("video");
  EXPECT_EQ(picture.codec_name, "h264");
  EXPECT_EQ(picture.width, camera.width);
  EXPECT_EQ(picture.height, camera.height);
  EXPECT_EQ(picture.field_order, camera.field_order);
  EXPECT_EQ(picture.sample_aspect_ratio, camera.sample_aspect_ratio);
  EXPECT_EQ(picture.pix_fmt, camera.pix_fmt);
  EXPECT_EQ(result.First("audio")->codec_name, test.audio_codec);
  EXPECT_NEAR(result.duration, original.duration, 0.1);

  const PictureUnits copied = ReadPictureUnits(output);
  const PictureUnits recorded = ReadPictureUnits(source);
  EXPECT_EQ(copied.packets, recorded.packets);
  EXPECT_TRUE(copied.units == recorded.units)
      << copied.units.size() << " units against " << recorded.units.size();
  EXPECT_NE(CreationTime(output).find("2021-01-17T12:03:17"), std::string::npos)
      << CreationTime(output);
  EXPECT_EQ(DecodeErrors(output), "");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, OriginalCopyTest,
    ::testing::Values(
        OriginalCase{"MkvAc3", "MKV (original)", "subtitled.mts", "ac3", 1},
        OriginalCase{"MkvPgs", "MKV (original)", "pgs_subtitled.m2ts", "ac3", 1},
        OriginalCase{"MkvLpcm", "MKV (original)", "flash_beep_lpcm.m2ts", "pcm_s24le", 0},
        OriginalCase{"MkvLpcm16", "MKV (original)", "lpcm_16bit.m2ts", "pcm_s16le", 0},
        OriginalCase{"MkvLpcm24", "MKV (original)", "lpcm_24bit.m2ts", "pcm_s24le", 0},
        OriginalCase{"Mp4", "MP4 (original)", "subtitled.mts", "aac", 0}),
    [](const auto& info) { return std::string(info.param.name); });

using LpcmBitsTest = EngineTest;

// LPCM recorded at 24 bits keeps its low bits: the result's samples are the recording's.
TEST_F(LpcmBitsTest, TwentyFourBitSoundKeepsEverySampleWhole) {
  const std::filesystem::path source = ClipPath("lpcm_24bit.m2ts");
  const std::filesystem::path output = scratch / "clip.mkv";
  OriginalInputs inputs;
  inputs.recording = source;
  inputs.output = output;
  inputs.sound_codec = AV_CODEC_ID_PCM_BLURAY;
  inputs.sound_bits = 24;
  ASSERT_TRUE(RunJob(*engine, OriginalCopyRequest(*FindFormat("MKV (original)"), 192000, inputs))
                  .made_file());

  const std::string recorded = SoundSamples(source);
  const std::string kept = SoundSamples(output);
  ASSERT_GT(kept.size(), recorded.size() * 9 / 10);
  EXPECT_NE(recorded.find(kept), std::string::npos) << "the samples differ from the recording's";
  // 16-bit PCM would have left the second byte of each 32-bit sample zero.
  bool low_bits = false;
  for (size_t at = 1; at < kept.size() && !low_bits; at += 4) low_bits = kept[at] != 0;
  EXPECT_TRUE(low_bits);
  EXPECT_EQ(DecodeErrors(output), "");
}

}  // namespace
