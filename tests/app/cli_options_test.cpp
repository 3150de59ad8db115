/*
 * Checks that the command-line parser turns arguments into the same conversion choices the
 * window's lists offer, or into an error message. Each test feeds an argument vector to Parse,
 * then renders the resulting choices through TextsOf so a case can compare plain strings such as
 * "MP4 H.264" or "1280x720". A parse either yields a request or leaves it empty and fills the
 * error text. Options are read left to right, so a later option or preset overrides what came
 * before it. No state is shared between tests.
 */
#include "app/cli_options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "batch/option_lists.h"

namespace {

// The vector is taken by value so that each case can pass a braced list of string literals
// directly.
CliParse Parse(std::vector<std::string> arguments) {
  return ParseCommandLine(arguments);
}

// The typed choices as the window's lists name them, so that each case reads as a user types it.
struct ChoiceTexts {
  // Each field holds the text the window's list shows for that choice; an empty quality or
  // key_interval stands for the encoder's usual setting, as TextsOf writes it.
  std::string format, size, fps, video_bitrate, audio_bitrate, aspect, deinterlace, quality,
      key_interval;
};

// Builds every text from its choice alone, so one call captures the whole request for comparison.
ChoiceTexts TextsOf(const ConversionChoices& choices) {
  ChoiceTexts texts;
  // With no format chosen the text stays empty, which matches no list entry and makes a format
  // check fail visibly.
  texts.format = choices.format ? std::string(choices.format->list_text) : "";
  // A chosen size prints as WIDTHxHEIGHT, e.g. width 640 and height 480 give "640x480"; no size
  // means the recording's own.
  texts.size = choices.size ? std::to_string(choices.size->width) + "x" +
                                  std::to_string(choices.size->height)
                            : std::string(kSizeSameAsRecording);
  // Streaming the number keeps it short: 29.97 prints as "29.97", where std::to_string would give
  // "29.970000".
  std::ostringstream fps;
  fps << choices.fps;
  // The rate choice is checked before the number, so the number is printed only when neither
  // follow-the-recording choice is set.
  texts.fps = choices.rate == RateChoice::kSameAsRecording ? std::string(kFpsSameAsRecording)
              : choices.rate == RateChoice::kOnePerField   ? std::string(kFpsOnePerField)
                                                           : fps.str();
  texts.video_bitrate = std::to_string(choices.video_kilobits);
  texts.audio_bitrate = std::to_string(choices.audio_kilobits);
  // Any aspect other than 4/3 reads as 16/9.
  texts.aspect = choices.aspect == AspectChoice::k4x3 ? "4/3" : "16/9";
  // The deinterlace value indexes kDeinterlaceList, so the enum's order has to match the list's
  // order.
  texts.deinterlace = kDeinterlaceList[static_cast<size_t>(choices.deinterlace)];
  // The usual quality reads "", encoding at a bit rate reads "0", and any other value prints as
  // its number, e.g. 20 gives "20".
  texts.quality = choices.quality == kUsualQuality ? ""
                  : choices.quality == kAtBitRate  ? "0"
                                                   : std::to_string(choices.quality);
  // Zero means no key picture interval was set, shown as empty.
  texts.key_interval = choices.key_interval == 0 ? "" : std::to_string(choices.key_interval);
  return texts;
}

// A bare file name with no options must give the window's first-start defaults, with the result
// placed beside its source.
TEST(CliOptionsTest, DefaultsAreTheWindowsFirstStart) {
  const CliParse parse = Parse({"clip.mts"});
  ASSERT_TRUE(parse.request);
  const ChoiceTexts choices = TextsOf(parse.request->choices);
  EXPECT_EQ(choices.format, "MPG2");
  EXPECT_EQ(choices.size, "1280x720");
  EXPECT_EQ(choices.fps, "25");
  EXPECT_EQ(choices.video_bitrate, "9000");
  EXPECT_EQ(choices.audio_bitrate, "256");
  EXPECT_EQ(choices.aspect, "16/9");
  EXPECT_EQ(choices.deinterlace, "Automatic");
  EXPECT_EQ(parse.request->threads, 0);  // every core
  EXPECT_TRUE(parse.request->choices.placing.beside_source);
  EXPECT_EQ(parse.request->sources, std::vector<std::filesystem::path>{"clip.mts"});
}

// --format mpg1 is overridden by the preset after it, and --size and --fps after the preset
// override its values; the preset's audio rate of 64 and its 4/3 aspect survive because nothing
// later changes them. "--" ends option parsing, so "--odd-name.mts" is taken as a second source.
TEST(CliOptionsTest, OptionsTakeTheListsEntriesAndLaterOnesOverrideAPreset) {
  const CliParse parse =
      Parse({"--format", "mpg1", "--preset=ipod format", "--size", "640x480", "--fps=29.97",
             "--video-bitrate", "1500", "a.mts", "--", "--odd-name.mts"});
  ASSERT_TRUE(parse.request) << parse.error;
  const ChoiceTexts choices = TextsOf(parse.request->choices);
  EXPECT_EQ(choices.format, "MP4");  // from the preset, which came after --format
  EXPECT_EQ(choices.size, "640x480");
  EXPECT_EQ(choices.aspect, "4/3");
  EXPECT_EQ(choices.fps, "29.97");
  EXPECT_EQ(choices.video_bitrate, "1500");
  EXPECT_EQ(choices.audio_bitrate, "64");
  ASSERT_EQ(parse.request->sources.size(), 2u);
  EXPECT_EQ(parse.request->sources[1], "--odd-name.mts");
}

// Formats are accepted by short name or by list text, in any case; a case without preset values
// keeps the default size and bit rates given by the Case member initializers.
TEST(CliOptionsTest, FormatsAndPresetsGiveTheListsEntries) {
  struct Case {
    std::vector<std::string> arguments;
    const char* format;
    const char* size = "1280x720";
    const char* video_bitrate = "9000";
    const char* audio_bitrate = "256";
  };
  for (const Case& c : {
           Case{{"--format", "h264", "a.mts"}, "MP4 H.264"},
           Case{{"--format=H264", "a.mts"}, "MP4 H.264"},
           Case{{"--format", "mp4 h.264", "a.mts"}, "MP4 H.264"},
           Case{{"--format", "MP4", "a.mts"}, "MP4"},
           Case{{"--format", "wmv", "a.mts"}, "WMV"},
           Case{{"--format", "h265", "a.mts"}, "MP4 H.265"},
           Case{{"--format", "AV1", "a.mts"}, "MKV AV1"},
           Case{{"--format", "mkv-original", "a.mts"}, "MKV (original)"},
           Case{{"--format", "mp4 (original)", "a.mts"}, "MP4 (original)"},
           Case{{"--preset", "MP4 H.264 HD", "a.mts"}, "MP4 H.264", "1280x720", "4000", "128"},
           Case{
               {"--preset", "mp4 h.264 full hd", "a.mts"}, "MP4 H.264", "1920x1080", "8000", "192"},
       }) {
    const CliParse parse = Parse(c.arguments);
    ASSERT_TRUE(parse.request) << parse.error;
    const ChoiceTexts choices = TextsOf(parse.request->choices);
    EXPECT_EQ(choices.format, c.format) << c.arguments[1];
    EXPECT_EQ(choices.size, c.size) << c.arguments[1];
    EXPECT_EQ(choices.video_bitrate, c.video_bitrate) << c.arguments[1];
    EXPECT_EQ(choices.audio_bitrate, c.audio_bitrate) << c.arguments[1];
    EXPECT_EQ(choices.aspect, "16/9") << c.arguments[1];
    EXPECT_EQ(choices.fps, "25") << c.arguments[1];
  }
}

// H.264, H.265 and AV1 hold a constant quality unless a bit rate is asked for without one, or a
// device preset keeps its bit rate.
TEST(CliOptionsTest, QualityUnlessOnlyABitRateIsAsked) {
  struct Case {
    std::vector<std::string> arguments;
    const char* quality;
  };
  // A quality given in either order wins over a bit rate; a bit rate alone switches to "0",
  // meaning encode at that rate.
  for (const Case& c : {
           Case{{"a.mts"}, ""},
           Case{{"--quality", "20", "a.mts"}, "20"},
           Case{{"--video-bitrate", "3000", "a.mts"}, "0"},
           Case{{"--video-bitrate", "3000", "--quality", "30", "a.mts"}, "30"},
           Case{{"--quality", "30", "--video-bitrate", "3000", "a.mts"}, "30"},
           Case{{"--preset", "MP4 H.264 HD", "a.mts"}, "0"},
           Case{{"--preset", "AV1 archive", "a.mts"}, ""},
       }) {
    const CliParse parse = Parse(c.arguments);
    ASSERT_TRUE(parse.request) << parse.error;
    EXPECT_EQ(TextsOf(parse.request->choices).quality, c.quality) << c.arguments[0];
  }
  // The archive preset also sets the size and makes the rate follow the recording.
  const CliParse archive = Parse({"--preset", "H.265 archive", "a.mts"});
  ASSERT_TRUE(archive.request);
  EXPECT_EQ(TextsOf(archive.request->choices).format, "MP4 H.265");
  EXPECT_EQ(TextsOf(archive.request->choices).size, "1920x1080");
  EXPECT_EQ(TextsOf(archive.request->choices).fps, "Same as recording");
}

// Values match in any case, and the last --deinterlace given wins.
TEST(CliOptionsTest, DeinterlaceIsAutoAlwaysOrOffInAnyCase) {
  struct Case {
    std::vector<std::string> arguments;
    const char* deinterlace;
  };
  for (const Case& c : {
           Case{{"--deinterlace", "off", "a.mts"}, "Keep interlaced"},
           Case{{"--deinterlace=OFF", "a.mts"}, "Keep interlaced"},
           Case{{"--deinterlace", "Always", "a.mts"}, "Always deinterlace"},
           Case{{"--deinterlace", "off", "--deinterlace", "Auto", "a.mts"}, "Automatic"},
           // A preset says nothing about fields: the choice stays as it was.
           Case{{"--deinterlace", "off", "--preset", "DVD PAL", "a.mts"}, "Keep interlaced"},
       }) {
    const CliParse parse = Parse(c.arguments);
    ASSERT_TRUE(parse.request) << parse.error;
    EXPECT_EQ(TextsOf(parse.request->choices).deinterlace, c.deinterlace) << c.arguments[1];
  }
}

// Both the one-word names and the list texts select the follow-the-recording rates; a number among
// the list's rates passes through as written.
TEST(CliOptionsTest, TheRatesThatFollowTheRecordingHaveOneWordNames) {
  for (const auto& [argument, entry] :
       {std::pair<std::string, std::string_view>{"--fps=source", "Same as recording"},
        {"--fps=Field", kFpsOnePerField},
        {"--fps=same as recording", "Same as recording"},
        {"--fps=23.976", "23.976"}}) {
    const CliParse parse = Parse({argument, "a.mts"});
    ASSERT_TRUE(parse.request) << parse.error;
    EXPECT_EQ(TextsOf(parse.request->choices).fps, entry) << argument;
  }
}

// The list is the quick choice: any even size is taken, and the recording's own has a word.
TEST(CliOptionsTest, AnyEvenSizeOrTheRecordingsOwn) {
  // Sizes outside the list are accepted when both sides are even, as 854x480 shows; "source" and
  // the list text, in any case, mean the recording's own size.
  for (const auto& [argument, entry] :
       {std::pair<std::string, std::string_view>{"--size=source", "Same as recording"},
        {"--size=Same as Recording", "Same as recording"},
        {"--size=720x576", "720x576"},
        {"--size=854x480", "854x480"},
        {"--size=1024x576", "1024x576"},
        {"--size=3840x2160", "3840x2160"}}) {
    const CliParse parse = Parse({argument, "a.mts"});
    ASSERT_TRUE(parse.request) << parse.error;
    EXPECT_EQ(TextsOf(parse.request->choices).size, entry) << argument;
  }
}

// Each target at 1920x1080 has its twin at the recording's own size; the web's results have a
// key picture at least every 2 s, the archives' the encoder's usual stretch.
TEST(CliOptionsTest, TargetPresetsComeAtFullHdAndAtTheRecordingsSize) {
  struct Case {
    const char* preset;
    const char* format;
    const char* size;
    const char* key_interval;
  };
  // The preset name matches in any case, as the last row's capitals show.
  for (const Case& c : {
           Case{"H.264 for phones and the web", "MP4 H.264", "1920x1080", "2"},
           Case{"H.264 for phones and the web at the recording's size", "MP4 H.264",
                "Same as recording", "2"},
           Case{"H.265 archive", "MP4 H.265", "1920x1080", ""},
           Case{"H.265 archive at the recording's size", "MP4 H.265", "Same as recording", ""},
           Case{"AV1 archive", "MKV AV1", "1920x1080", ""},
           Case{"av1 archive AT THE RECORDING'S SIZE", "MKV AV1", "Same as recording", ""},
       }) {
    const CliParse parse = Parse({"--preset", c.preset, "a.mts"});
    ASSERT_TRUE(parse.request) << parse.error;
    const ChoiceTexts choices = TextsOf(parse.request->choices);
    EXPECT_EQ(choices.format, c.format) << c.preset;
    EXPECT_EQ(choices.size, c.size) << c.preset;
    EXPECT_EQ(choices.fps, "Same as recording") << c.preset;
    EXPECT_EQ(choices.quality, "") << c.preset;
    EXPECT_EQ(choices.key_interval, c.key_interval) << c.preset;
  }
  // Picking a format after the web preset resets the key picture interval to the encoder's usual
  // one.
  const CliParse picked =
      Parse({"--preset", "H.264 for phones and the web", "--format", "h264", "a.mts"});
  ASSERT_TRUE(picked.request) << picked.error;
  EXPECT_EQ(TextsOf(picked.request->choices).key_interval, "")
      << "a format picked after the preset";
}

// Each of the four words is matched in any case.
TEST(CliOptionsTest, SpeedIsOneOfFourWordsInAnyCase) {
  for (const auto& [word, speed] : {std::pair{"fastest", EncoderSpeed::kFastest},
                                    {"FAST", EncoderSpeed::kFast},
                                    {"balanced", EncoderSpeed::kBalanced},
                                    {"Small", EncoderSpeed::kSmallFile}}) {
    const CliParse parse = Parse({"--speed", word, "a.mts"});
    ASSERT_TRUE(parse.request) << parse.error;
    EXPECT_EQ(parse.request->choices.speed, speed) << word;
  }
  // Without --speed the choice is balanced; an unknown word fails with a message naming all four.
  EXPECT_EQ(Parse({"a.mts"}).request->choices.speed, EncoderSpeed::kBalanced);
  EXPECT_NE(
      Parse({"--speed", "slow", "a.mts"}).error.find("choose fastest, fast, balanced or small"),
      std::string::npos);
}

// An option placed after a file still applies, and the later --threads replaces the earlier one,
// so 64 wins over 1.
TEST(CliOptionsTest, ThreadsTakesAWholeNumber) {
  const CliParse parse = Parse({"--threads", "1", "a.mts", "--threads=64"});
  ASSERT_TRUE(parse.request) << parse.error;
  EXPECT_EQ(parse.request->threads, 64);
}

// Each case must leave no request and produce an error containing the expected text. The quality
// and thread counts are checked at both ends of their ranges, an option given last without a value
// is refused, and "mkv" is refused even though "mkv-original" is a format.
TEST(CliOptionsTest, WrongCommandLinesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    const char* says;
  };
  for (const Case& c : {
           Case{{}, "no file"},
           Case{{"--format", "mkv", "a.mts"}, "unknown format 'mkv'"},
           Case{{"--format", "hevc", "a.mts"},
                "MP4 H.264, MPG1, MPG2, WMV, MKV (original), MP4 (original), MP4 H.265, MKV AV1 "
                "(h264 for MP4 H.264, mkv-original for MKV (original), mp4-original for MP4 "
                "(original), h265 for MP4 H.265, av1 for MKV AV1)"},
           Case{{"--quality", "64", "a.mts"}, "from 1 to 63"},
           Case{{"--quality", "0", "a.mts"}, "from 1 to 63"},
           Case{{"--size", "641x480", "a.mts"},
                "unknown size '641x480'; give WIDTHxHEIGHT in even"},
           Case{{"--size", "8x8", "a.mts"}, "unknown size"},
           Case{{"--size", "huge", "a.mts"}, "unknown size"},
           Case{{"--fps", "50", "a.mts"}, "unknown frame rate"},
           Case{{"--audio-bitrate", "100", "a.mts"}, "unknown audio bit rate"},
           Case{{"--aspect", "21/9", "a.mts"}, "unknown aspect"},
           Case{{"--video-bitrate", "fast", "a.mts"}, "whole number"},
           Case{{"--video-bitrate", "0", "a.mts"}, "whole number"},
           Case{{"--preset", "Best", "a.mts"}, "unknown preset"},
           Case{{"--output-dir", "/no/such/folder", "a.mts"}, "is not a folder"},
           Case{{"--deinterlace", "yes", "a.mts"},
                "unknown deinterlacing 'yes'; choose auto, always or off"},
           Case{{"--threads", "0", "a.mts"}, "from 1 to 64, not '0'"},
           Case{{"--threads", "65", "a.mts"}, "from 1 to 64, not '65'"},
           Case{{"--threads", "all", "a.mts"}, "number of threads"},
           Case{{"--turbo", "a.mts"}, "unknown option '--turbo'"},
           Case{{"a.mts", "--format"}, "needs a value"},
       }) {
    const CliParse parse = Parse(c.arguments);
    EXPECT_FALSE(parse.request);
    EXPECT_NE(parse.error.find(c.says), std::string::npos) << parse.error;
  }
}

// The help text must name every option, a sample of presets, each short format name with its list
// entry, and the exit status section.
TEST(CliOptionsTest, HelpNamesEveryOptionAndPreset) {
  const std::string usage = UsageText();
  for (const char* text : {"--format",
                           "--size",
                           "--fps",
                           "--video-bitrate",
                           "--audio-bitrate",
                           "--aspect",
                           "--preset",
                           "--deinterlace",
                           "--threads",
                           "--speed",
                           "--output-dir",
                           "--help",
                           "--version",
                           "--quality",
                           "DVD NTSC",
                           "Avi - High Quality",
                           "MP4 H.264 Full HD",
                           "AV1 archive",
                           "h264 for MP4 H.264",
                           "h265 for MP4 H.265",
                           "av1 for MKV AV1",
                           "mkv-original",
                           "mp4-original",
                           "Exit status"}) {
    EXPECT_NE(usage.find(text), std::string::npos) << text;
  }
}

}  // namespace
