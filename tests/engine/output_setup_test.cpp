/*
 * Checks what OpenOutput builds from a job request: the container it picks, each stream's codec
 * settings, muxer options, metadata and the file on disk. Ask fills settings().request from a row
 * of the format table. SetUp then opens the inputs, plans the job, opens the output and moves it
 * into session().output_files. Tests change the returned request between the two calls, then read
 * the codec contexts, the container or the option store. Loops clear output_files and remove the
 * written file before the next case, because an existing file leaves the output not ready.
 */
#include "engine/output/output_setup.h"

#include <fstream>
#include <map>
#include <string>

extern "C" {
#include <libavutil/opt.h>
}

#include "engine/engine_fixture.h"
#include "engine/job/format_table.h"
#include "engine/input/input_opening.h"
#include "engine/job/job_plan.h"
#include "engine/job/pass_requests.h"

namespace {

class OutputSetupTest : public EngineTest {
 protected:
  // The request of a job in the format of this list text, with the target its row gives.
  JobRequest& Ask(const char* format, int32_t width, int32_t height, float fps,
                  int32_t video_bit_rate, int32_t audio_bit_rate) {
    // The name must be one FindFormat finds, since its result is dereferenced. The row supplies
    // the codecs, tag, encoder and container facts.
    const FormatRow& row = *FindFormat(format);
    JobRequest& request = settings().request;
    // Resetting to {} drops whatever an earlier loop case set, such as drop, copy or a creation
    // time.
    request = {};
    request.video = {width,          height,          fps,          RateChoice::kAsAsked,
                     video_bit_rate, row.video_codec, row.video_tag};
    request.audio.bit_rate = audio_bit_rate;
    request.audio.codec = row.audio_codec;
    request.video.encoder = row.video_encoder;
    request.target_choice = ContainerTarget(row, false);
    request.container = ContainerFactsOf(row);
    return request;
  }
  // Opens the inputs, works out the plan and opens the output, as the job runner does.
  OutputFile& SetUp(std::initializer_list<const char*> inputs, const char* output_name) {
    // An empty list opens nothing, so the output is built from the request alone, as several tests
    // below do.
    for (const char* input : inputs) OpenInput(ClipPath(input));
    PlanJob(settings());
    OutputOpening opening =
        OpenOutput(settings(), engine->options, session().input_files, scratch / output_name);
    EXPECT_TRUE(opening.file);
    // From here the session owns the output. The size check shows that no earlier case left an
    // output behind.
    if (opening.file) session().output_files.push_back(std::move(*opening.file));
    EXPECT_EQ(session().output_files.size(), 1u);
    return session().output_files.back();
  }
  static std::string ContainerName(const OutputFile& output) {
    return output.container->oformat->name;
  }
};

TEST_F(OutputSetupTest, VideoPassOfAnAviConversion) {
  JobRequest& request = Ask("Avi", 640, 480, 25.0f, 1800000, 128000);
  // Dropping the audio leaves the picture as the only stream.
  request.audio.drop = true;
  // With this choice the sample aspect must come out 1:1 at 640x480, so the display aspect is
  // 640/480, that is 4:3.
  request.video.aspect_choice = 1;
  OutputFile& output = SetUp({"avchd.mts"}, "video.avi");
  ASSERT_TRUE(output.ready);
  EXPECT_EQ(ContainerName(output), "avi");
  ASSERT_EQ(output.streams.size(), 1u);
  const AVCodecContext& video = *output.streams[0].codec;
  EXPECT_FALSE(output.streams[0].copied);
  EXPECT_EQ(video.codec_type, AVMEDIA_TYPE_VIDEO);
  EXPECT_STREQ(avcodec_get_name(video.codec_id), "msmpeg4v2");
  EXPECT_EQ(av_cmp_q(video.time_base, AVRational{1, 25}), 0);
  EXPECT_EQ(video.width, 640);
  EXPECT_EQ(video.height, 480);
  EXPECT_EQ(av_cmp_q(video.sample_aspect_ratio, AVRational{1, 1}), 0);
  EXPECT_EQ(video.pix_fmt, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(video.bit_rate, 1800000);
  // The request asks for 1.8 Mb/s, yet the limit is 9 Mb/s: WriteRateLimits raises any smaller
  // request to that floor, as the geometry tests check.
  EXPECT_EQ(video.rc_max_rate, 9000000);
  EXPECT_EQ(video.rc_min_rate, 0);
  EXPECT_EQ(video.rc_buffer_size, 1835008);
  // Three quarters of the buffer: 1835008 * 3 / 4 = 1376256.
  EXPECT_EQ(video.rc_initial_buffer_occupancy, 1835008 * 3 / 4);
  EXPECT_EQ(video.gop_size, 15);
  EXPECT_EQ(video.thread_count, 1);
  EXPECT_TRUE(std::filesystem::exists(scratch / "video.avi"));
}

TEST_F(OutputSetupTest, ContainerFollowsTheTarget) {
  struct Case {
    int32_t target;
    const char* file;
    const char* container;
    int gop;
  };
  for (const Case& c :
       {Case{kTargetByFileName, "audio.ac3", "ac3", 15}, Case{kTargetDvd, "audio.ac3", "dvd", 15},
        Case{kTargetDvdNtsc, "clip.mpg", "dvd", 18},
        Case{kTargetByFileName, "clip.mpg", "mpeg", 15},
        Case{kTargetByFileName, "clip.wmv", "asf", 15}}) {
    JobRequest& request = Ask("MPG2", 720, 480, 25.0f, 6000000, 192000);
    request.target_choice = c.target;
    request.audio.copy = true;
    OutputFile& output = SetUp({}, c.file);
    EXPECT_EQ(ContainerName(output), c.container) << c.file;
    int64_t gop = 0;
    // The GOP is read from the option store's video defaults, not from a stream.
    av_opt_get_int(engine->options.codec_defaults(AVMEDIA_TYPE_VIDEO), "g", 0, &gop);
    EXPECT_EQ(gop, c.gop) << c.file;
    // audio.ac3 and clip.mpg each come twice, and a file left over from the first run would leave
    // the second output not ready.
    session().output_files.clear();
    std::filesystem::remove(scratch / c.file);
  }
}

// The moment where the container keeps one; MP4 and Matroska also keep the camera's local
// time with its offset, which photo libraries read.
TEST_F(OutputSetupTest, TheRecordingDateGoesWhereTheContainerKeepsOne) {
  using Entries = std::map<std::string, std::string>;
  struct Case {
    const char* file;
    const char* format;
    Entries entries;  // empty: the container keeps no date
  };
  // The local time is 5 h 30 min ahead of UTC. MP4's creation_time is turned into UTC: 17:33:17
  // minus 5:30 gives 12:03:17Z. Its QuickTime key and Matroska's DATE_RECORDED keep the local time
  // and offset, each in its own spelling.
  const char kDate[] = "2021-01-17T17:33:17+05:30";
  for (const Case& c :
       {Case{"clip.avi", "Avi", {{"date", kDate}}},
        Case{"clip.mp4",
             "MP4",
             {{"creation_time", "2021-01-17T12:03:17.000000Z"},
              {"com.apple.quicktime.creationdate", "2021-01-17T17:33:17+0530"}}},
        Case{"clip.mkv",
             "MKV AV1",
             {{"creation_time", kDate}, {"DATE_RECORDED", "2021-01-17 17:33:17+05:30"}}},
        Case{"clip.wmv", "WMV", {{"creation_time", kDate}}},
        Case{"clip.flv", "FLV", {{"creation_time", kDate}}}, Case{"clip.mpg", "MPG1", {}}}) {
    // Each container runs twice: once with the date, and once with an empty one, which must write
    // no entry at all.
    for (const char* date : {kDate, ""}) {
      JobRequest& request = Ask("Avi", 320, 240, 25.0f, 512, 128);
      request.video.drop = true;
      request.audio.copy = true;
      request.metadata.creation_time = date;
      // The request stays Avi's; only the container facts come from the case's format.
      request.container = ContainerFactsOf(*FindFormat(c.format));
      const OutputFile& output = SetUp({}, c.file);
      Entries written;
      const AVDictionaryEntry* entry = nullptr;
      // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so the loop copies the whole
      // dictionary.
      while ((entry = av_dict_get(output.container->metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        written[entry->key] = entry->value;
      }
      EXPECT_EQ(written, *date ? c.entries : Entries{}) << c.file << " " << date;
      session().output_files.clear();
      std::filesystem::remove(scratch / c.file);
    }
  }
}

TEST_F(OutputSetupTest, TheDvdMuxerGetsPacketSizeMuxRateAndPreload) {
  Ask("MPG2", 720, 576, 25.0f, 6000000, 192000);
  OutputFile& output = SetUp({"avchd.mts"}, "clip.mpg");
  ASSERT_TRUE(output.ready);
  int64_t mux_rate = 0, preload = 0;
  // muxrate and preload are private options of the muxer, found through the container's children.
  // packet_size and max_delay are fields of the context itself.
  av_opt_get_int(output.container.get(), "muxrate", AV_OPT_SEARCH_CHILDREN, &mux_rate);
  av_opt_get_int(output.container.get(), "preload", AV_OPT_SEARCH_CHILDREN, &preload);
  EXPECT_EQ(mux_rate, 10080000);
  EXPECT_EQ(preload, 500000);
  EXPECT_EQ(output.container->packet_size, 2048u);
  EXPECT_EQ(output.container->max_delay, 699999);
}

TEST_F(OutputSetupTest, TheAudioPassCopiesTheSoundAlone) {
  settings().request = SoundCopyOutRequest(ClipPath("avchd.mts"), scratch / "audio.ac3", true);
  OutputFile& output = SetUp({"avchd.mts"}, "audio.ac3");
  ASSERT_EQ(output.streams.size(), 1u);
  EXPECT_TRUE(output.streams[0].copied);
  EXPECT_EQ(output.streams[0].codec->codec_type, AVMEDIA_TYPE_AUDIO);
}

TEST_F(OutputSetupTest, TheMuxPassJoinsPictureAndSoundFromTwoFiles) {
  JobRequest& request = Ask("Avi", 640, 480, 25.0f, 1800000, 128000);
  request.video.copy = true;
  request.video.aspect_choice = 1;
  // Picture comes from the AVI and sound from the WAV. The streams come out video first, then
  // audio.
  OutputFile& output = SetUp({"video_only.avi", "tone.wav"}, "clip.avi");
  ASSERT_EQ(output.streams.size(), 2u);
  const OutputStreamSetup& video = output.streams[0];
  const OutputStreamSetup& audio = output.streams[1];
  EXPECT_TRUE(video.copied);
  EXPECT_EQ(video.codec->codec_type, AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(av_cmp_q(video.stream->sample_aspect_ratio, AVRational{1, 1}), 0);
  EXPECT_FALSE(audio.copied);
  EXPECT_STREQ(avcodec_get_name(audio.codec->codec_id), "mp3");
  EXPECT_EQ(audio.codec->sample_rate, 44100);
  EXPECT_EQ(audio.codec->ch_layout.nb_channels, 2);
  EXPECT_EQ(audio.codec->bit_rate, 128000);
  EXPECT_EQ(av_cmp_q(audio.codec->time_base, AVRational{1, 44100}), 0);
  // The WAV's 16-bit samples are not among MP3's formats: the encoder's first is used.
  EXPECT_EQ(audio.codec->sample_fmt, avcodec_find_encoder(AV_CODEC_ID_MP3)->sample_fmts[0]);
}

// Every stream kept in an MP4 must ask for global headers. The input's subtitle stream is not
// among the two that remain.
TEST_F(OutputSetupTest, Mp4AsksGlobalHeadersOnEveryStreamAndDropsSubtitles) {
  Ask("MP4", 1280, 720, 25.0f, 4000000, 128000);
  OutputFile& output = SetUp({"subtitled.mts"}, "clip.mp4");
  ASSERT_TRUE(output.ready);
  ASSERT_EQ(output.streams.size(), 2u);  // mp4 has a subtitle codec, but no encoder takes it
  for (const OutputStreamSetup& stream : output.streams) {
    EXPECT_TRUE(stream.codec->flags & AV_CODEC_FLAG_GLOBAL_HEADER);
  }
}

// The time base is the inverse of the frame rate: 29.97 fps becomes 30000/1001, so the time base
// is 1001/30000. MPG1 has no 12.5, and that case expects 12, so 1/12. With no rate asked or known,
// 25 is used.
TEST_F(OutputSetupTest, RatesSnapToWhatTheEncoderSupports) {
  struct Case {
    const char* format;
    float fps;
    AVRational time_base;
  };
  for (const Case& c : {Case{"Avi", 29.97f, {1001, 30000}}, Case{"MPG1", 12.5f, {1, 12}},
                        Case{"Avi", 0.0f, {1, 25}}}) {
    Ask(c.format, 640, 480, c.fps, 1800000, 128000);
    // Ask never touches settings().frame_rate, so each case clears it again.
    settings().frame_rate = {0, 0};  // no rate known
    OutputFile& output = SetUp({}, "clip.avi");
    ASSERT_FALSE(output.streams.empty());
    EXPECT_EQ(av_cmp_q(output.streams[0].codec->time_base, c.time_base), 0) << c.fps;
    session().output_files.clear();
    std::filesystem::remove(scratch / "clip.avi");
  }
}

// The eight bytes of "precious" must survive, and the output must not be marked ready.
TEST_F(OutputSetupTest, AnExistingFileIsNeitherOverwrittenNorReady) {
  const std::filesystem::path existing = scratch / "clip.avi";
  std::ofstream(existing) << "precious";
  Ask("Avi", 640, 480, 25.0f, 1800000, 128000);
  OutputFile& output = SetUp({"avchd.mts"}, "clip.avi");
  EXPECT_FALSE(output.ready);
  EXPECT_EQ(std::filesystem::file_size(existing), 8u);
}

TEST_F(OutputSetupTest, NoContainerForTheNameMeansNoOutput) {
  Ask("Avi", 640, 480, 25.0f, 1800000, 128000);
  // This calls OpenOutput directly, because SetUp expects a file to come back.
  EXPECT_FALSE(OpenOutput(settings(), engine->options, {}, scratch / "clip.unknownextension").file);
}

// Each flag is set if any opened input has that kind, so opening the second file adds audio and
// subtitle to what the first gave.
TEST_F(OutputSetupTest, SurveyFindsEachKindInAnyInput) {
  OpenInput(ClipPath("video_only.avi"));
  StreamSurvey survey = SurveyInputStreams(session().input_files);
  EXPECT_TRUE(survey.has_video);
  EXPECT_FALSE(survey.has_audio);
  OpenInput(ClipPath("subtitled.mts"));
  survey = SurveyInputStreams(session().input_files);
  EXPECT_TRUE(survey.has_audio);
  EXPECT_TRUE(survey.has_subtitle);
}

}  // namespace
