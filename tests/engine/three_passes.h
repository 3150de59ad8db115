#pragma once

// Runs the three passes of one conversion through the engine as the worker does, with the
// requests the worker builds, and with the sound decoded to WAV by the ffmpeg tool in place of
// the extraction step.

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "engine/engine_fixture.h"
#include "engine/job/pass_requests.h"

// A format's row, and what a prober should find in its result.
struct OutputFormat {
  const char* name;
  FormatRow row;
  const char* video_codec;
  const char* audio_codec;
  bool stores_aspect = true;  // FLV has no field for the pixel shape
};

// Lists a format case by its name rather than as the bytes of the record.
inline void PrintTo(const OutputFormat& format, std::ostream* out) {
  *out << format.name;
}

constexpr const FormatRow& RowOf(std::string_view list_text) {
  for (const FormatRow& row : kFormatTable) {
    if (row.list_text == list_text) return row;
  }
  throw "no such format";
}

inline constexpr OutputFormat kAvi{"avi", RowOf("Avi"), "msmpeg4v2", "mp3"};
inline constexpr OutputFormat kFlv{"flv", RowOf("FLV"), "flv1", "mp3", false};
inline constexpr OutputFormat kMp4{"mp4", RowOf("MP4"), "mpeg4", "aac"};
inline constexpr OutputFormat kMpeg2{"mpg2", RowOf("MPG2"), "mpeg2video", "ac3"};
inline constexpr OutputFormat kWmv{"wmv", RowOf("WMV"), "wmv2", "wmav2"};
inline constexpr OutputFormat kMpeg1{"mpg1", RowOf("MPG1"), "mpeg1video", "mp2"};
inline constexpr OutputFormat kH264{"h264", RowOf("MP4 H.264"), "h264", "aac"};
inline constexpr OutputFormat kH265{"h265", RowOf("MP4 H.265"), "hevc", "aac"};
inline constexpr OutputFormat kAv1{"av1", RowOf("MKV AV1"), "av1", "opus"};

// A row's picture and sound choices, as the tests give them.
struct PassChoices {
  int32_t width = 640;
  int32_t height = 480;
  float fps = 25.0f;
  int32_t video_bit_rate = 1800000;
  int32_t audio_bit_rate = 128000;
  bool four_by_three = true;
  DeinterlaceMode deinterlace = DeinterlaceMode::kAutomatic;
  RateChoice rate = RateChoice::kAsAsked;

  EncodingChoices Encoding() const {
    EncodingChoices choices;
    choices.width = width;
    choices.height = height;
    choices.fps = fps;
    choices.rate_choice = rate;
    choices.video_bit_rate = video_bit_rate;
    choices.audio_bit_rate = audio_bit_rate;
    choices.aspect_choice = four_by_three ? 1 : 2;
    choices.deinterlace = deinterlace;
    return choices;
  }
};

class ThreePassTest : public EngineTest {
 protected:
  bool IsMpeg2(const OutputFormat& format) const { return format.row.dvd; }

  std::filesystem::path AudioCopy() const { return scratch / "audio.ac3"; }
  std::filesystem::path VideoTemp(const OutputFormat& format) const {
    return scratch / (std::string("video.") + format.row.extension);
  }
  std::filesystem::path MuxAudio(const OutputFormat& format) const {
    return IsMpeg2(format) ? AudioCopy() : scratch / "audio.wav";
  }

  JobOutcome AudioPass(const OutputFormat&, const std::filesystem::path& source) {
    return RunJob(*engine, SoundCopyOutRequest(source, AudioCopy(), true));
  }

  void DecodeToWav(const OutputFormat& format) {
    if (IsMpeg2(format)) return;
    RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(AudioCopy().string()) +
               " -ac 2 -ar 48000 -c:a pcm_s16le " + ShellQuote(MuxAudio(format).string()));
  }

  JobOutcome VideoPass(const OutputFormat& format, const std::filesystem::path& source,
                       const PassChoices& choices = {}) {
    JobRequest request =
        PicturePassRequest(format.row, choices.Encoding(), source, VideoTemp(format));
    // The tests also feed the stock tool's pictures, kept losslessly, which are no recordings.
    const std::string extension = source.extension().string();
    request.first_input_is_recording = extension == ".mts" || extension == ".m2ts";
    return RunJob(*engine, request);
  }

  JobOutcome MuxPass(const OutputFormat& format, const std::filesystem::path& output,
                     const PassChoices& choices = {}) {
    FinalInputs inputs;
    inputs.picture_file = VideoTemp(format);
    inputs.sound_file = MuxAudio(format);
    inputs.output = output;
    inputs.copy_sound = IsMpeg2(format);
    return RunJob(*engine, FinalJoinRequest(format.row, choices.Encoding(), inputs));
  }

  // All three passes; returns the final file.
  std::filesystem::path Convert(const OutputFormat& format, const std::filesystem::path& source,
                                const PassChoices& choices = {}) {
    AudioPass(format, source);
    DecodeToWav(format);
    VideoPass(format, source, choices);
    const std::filesystem::path output = scratch / (std::string("clip.") + format.row.extension);
    MuxPass(format, output, choices);
    return output;
  }
};
