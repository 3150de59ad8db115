#pragma once

// Runs the three passes of one conversion through the engine as the worker does, with the
// sound decoded to WAV by the ffmpeg tool in place of the extraction step.

#include <filesystem>
#include <ostream>
#include <string>

#include "engine/engine_fixture.h"

struct OutputFormat {
  const char* name;
  const char* extension;
  int32_t video_choice;
  int32_t target;
  int32_t audio_choice;
  const char* video_codec;
  const char* audio_codec;
  bool stores_aspect = true;  // FLV has no field for the pixel shape
  bool fast_start = false;    // the final file's index comes first
};

// Lists a format case by its name rather than as the bytes of the record.
inline void PrintTo(const OutputFormat& format, std::ostream* out) {
  *out << format.name;
}

inline constexpr OutputFormat kAvi{"avi", "avi", 12, 0, 2, "msmpeg4v2", "mp3"};
inline constexpr OutputFormat kFlv{"flv", "flv", 15, 0, 2, "flv1", "mp3", false};
inline constexpr OutputFormat kMp4{"mp4", "mp4", 1, 0, 1, "mpeg4", "aac"};
inline constexpr OutputFormat kMpeg2{"mpg2", "mpg", 14, 7, 6, "mpeg2video", "ac3"};
inline constexpr OutputFormat kWmv{"wmv", "wmv", 4, 0, 4, "wmv2", "wmav2"};
inline constexpr OutputFormat kMpeg1{"mpg1", "mpg", 13, 0, 3, "mpeg1video", "mp2"};
inline constexpr OutputFormat kH264{"h264", "mp4", 5, 0, 1, "h264", "aac", true, true};

struct VideoRequest {
  int32_t width = 640;
  int32_t height = 480;
  float fps = 25.0f;
  int32_t video_bit_rate = 1800000;
  int32_t audio_bit_rate = 128000;
  bool four_by_three = true;
};

class ThreePassTest : public EngineTest {
 protected:
  bool IsMpeg2(const OutputFormat& format) const { return format.target != 0; }

  void Choose(const OutputFormat& format) {
    settings().video_codec_choice = format.video_choice;
    settings().target_choice = format.target;
    settings().audio_codec_choice = format.audio_choice;
  }

  std::filesystem::path AudioCopy() const { return scratch / "audio.ac3"; }
  std::filesystem::path VideoTemp(const OutputFormat& format) const {
    return scratch / (std::string("video.") + format.extension);
  }
  std::filesystem::path MuxAudio(const OutputFormat& format) const {
    return IsMpeg2(format) ? AudioCopy() : scratch / "audio.wav";
  }

  int32_t AudioPass(const OutputFormat& format, const std::filesystem::path& source) {
    Choose(format);
    SetupJob(*engine, 320, kModeCopyAudio, 240, 25.0f, 512, 128, 1, 0);
    return RunJob(*engine, source, "", AudioCopy());
  }

  void DecodeToWav(const OutputFormat& format) {
    if (IsMpeg2(format)) return;
    RunCommand("ffmpeg -nostdin -v error -y -i " + ShellQuote(AudioCopy().string()) +
               " -ac 2 -ar 48000 -c:a pcm_s16le " + ShellQuote(MuxAudio(format).string()));
  }

  void SetTarget(const OutputFormat& format, const VideoRequest& request) {
    if (!IsMpeg2(format)) return;
    settings().target_choice = request.width == 720 && request.height == 480 ? 8 : 7;
  }

  int32_t VideoPass(const OutputFormat& format, const std::filesystem::path& source,
                    const VideoRequest& request = {}) {
    Choose(format);
    SetupJob(*engine, request.width, kModeEncodeBoth, request.height, request.fps,
             request.video_bit_rate, request.audio_bit_rate, 0, 1);
    settings().aspect_choice = request.four_by_three ? 1 : 2;
    SetTarget(format, request);
    return RunJob(*engine, source, "", VideoTemp(format));
  }

  int32_t MuxPass(const OutputFormat& format, const std::filesystem::path& output,
                  const VideoRequest& request = {}) {
    SetTarget(format, request);
    SetupJob(*engine, request.width, IsMpeg2(format) ? kModeCopyBoth : kModeCopyVideo,
             request.height, request.fps, request.video_bit_rate, request.audio_bit_rate, 0, 0);
    settings().fast_start = format.fast_start;
    return RunJob(*engine, VideoTemp(format), MuxAudio(format), output);
  }

  // All three passes; returns the final file.
  std::filesystem::path Convert(const OutputFormat& format, const std::filesystem::path& source,
                                const VideoRequest& request = {}) {
    AudioPass(format, source);
    DecodeToWav(format);
    VideoPass(format, source, request);
    const std::filesystem::path output = scratch / (std::string("clip.") + format.extension);
    MuxPass(format, output, request);
    return output;
  }
};
