#pragma once

// What a caller asks of one job: its files, what becomes of the picture and the sound, and the
// container. A request is a whole value: every job is given one, and nothing of an earlier
// job's request carries over into it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "engine/output/result_chapters.h"
#include "engine/output/result_metadata.h"

enum class DeinterlaceMode {
  kAutomatic,       // each recording treated as its pictures are: see picture_filter_choice.h
  kAlways,          // every picture of an interlaced stream deinterlaced, as the flags say
  kKeepInterlaced,  // fields woven as they come; H.264 and a DVD encode them interlaced
};

enum class RateChoice {
  kAsAsked,          // the request's fps
  kSameAsRecording,  // the recording's own picture rate, 23.976 after pulldown is removed
  kOnePerField,      // an interlaced recording's field rate; else as the recording
};

// Container targets of a job.
inline constexpr int32_t kTargetByFileName = 0;
inline constexpr int32_t kTargetDvd = 7;
inline constexpr int32_t kTargetDvdNtsc = 8;  // 720x480: a group of pictures of 18

// Where the sound of a job lies against its picture, microseconds.
struct SoundPlacement {
  // Where the first input's start lies on the job's clock: a sound file placed against a
  // picture that starts at 0.
  int64_t first_input_start = 0;
  // Where the second input's start lies on the first input's clock: the sound of a final pass
  // placed against its picture.
  int64_t second_input_start = 0;
  // The sound is made for a picture in another file, with which it will be joined in the
  // container the request's facts tell of: it is lined up as beside that picture, whose start
  // is 0 on the job's clock. False: the sound is for the job's own output.
  bool joins_another_file = false;
  // Set when the second input's sound was lined up against the picture as it was encoded: all
  // of it is copied, from where `second_input_start` puts its first packet to this end, on the
  // job's clock. (The file between keeps no packet's length, and the last one ends short.)
  std::optional<int64_t> placed_end;
};

// One file of a recording the camera split: see recording_source.h.
struct SourcePart {
  std::filesystem::path file;
  // The file's stretch of the recording, microseconds on the file's own clock; none: from its
  // start, or to its end.
  std::optional<int64_t> in_time;
  std::optional<int64_t> out_time;
};

// The picture of one shot of several joined into one result, in a file of our own made by the
// shot's picture pass.
struct ShotPicture {
  std::filesystem::path file;
  // How long its pictures last, microseconds: the next shot's first picture follows at once.
  int64_t length = 0;
};

// What a job is told of the container its result goes into, from the format's row (see
// FormatRow); sound made to be joined with a picture in another file is told of that file's.
struct ContainerFacts {
  const char* creation_time_key = nullptr;  // null: the container keeps no recording date
  bool hides_encoder_delay = false;
};

// How a picture encoder is run: threads as it would choose them on a machine of the job's
// thread count, spelt out, so that the count alone decides the bytes.
enum class EncoderThreads {
  kOne,     // one thread: the same source gives the same bytes anywhere
  kX264,    // frame threads, one frame more in flight than cores (x264's 3/2 rule)
  kX265,    // a pool of the job's threads, and x265's own frame threads for that many cores
  kSvtAv1,  // SVT-AV1's logical processors
};

// The picture's encoder, from the format's row.
struct VideoEncoder {
  // The encoder, by name, where the codec has several (never a hardware wrapper, whose output
  // would differ from machine to machine); null: the libraries' own for the codec.
  const char* name = nullptr;
  EncoderThreads threads = EncoderThreads::kOne;
  // Keeps rate settings of its own (a constant quality, a key interval in seconds, no
  // ceiling) rather than the MPEG-era group of pictures and ceiling the target presets write.
  bool own_rate_control = false;
  // Says which colours the picture is in, as the camera did.
  bool tags_colours = false;
};

// How much time the encoders with presets of their own (x264, x265, SVT-AV1) spend on each
// picture: quicker and larger, or slower and smaller at the same quality. kBalanced leaves each
// encoder at its own default.
enum class EncoderSpeed { kFastest, kFast, kBalanced, kSmallFile };

struct VideoRequest {
  int32_t width = 0;
  int32_t height = 0;
  float fps = 0.0f;
  RateChoice rate_choice = RateChoice::kAsAsked;
  int32_t bit_rate = 0;  // bit/s; 0: a constant quality where the encoder has one
  AVCodecID codec = AV_CODEC_ID_NONE;
  uint32_t tag = 0;           // four-character code; 0 leaves it to the container
  int32_t aspect_choice = 0;  // 1 to 7; 0 keeps the aspect the input gave
  DeinterlaceMode deinterlace = DeinterlaceMode::kAutomatic;
  bool copy = false;  // packets passed on unchanged
  bool drop = false;  // the output gets no picture
  // The encoder's constant rate factor, lower is better; 0: no constant quality is asked.
  int32_t quality = 0;
  // The longest stretch between key pictures, seconds, for the encoders with rate settings of
  // their own (H.264, H.265, AV1); 0: their usual kUsualKeyInterval.
  int32_t key_interval = 0;
  static constexpr int32_t kUsualKeyInterval = 10;
  VideoEncoder encoder = {};
  EncoderSpeed speed = EncoderSpeed::kBalanced;
};

struct AudioRequest {
  int32_t bit_rate = 0;  // bit/s
  int32_t sample_rate = 44100;
  int32_t channels = 2;
  AVCodecID codec = AV_CODEC_ID_NONE;
  bool copy = false;
  bool drop = false;
};

struct JobRequest {
  std::filesystem::path first_input;
  std::filesystem::path second_input;  // empty: none
  std::filesystem::path output;
  // The first input is a camcorder's recording: it is opened as a transport stream and as
  // nothing else.
  bool first_input_is_recording = false;
  // The files of a recording the camera split, read in order as the first input instead of
  // `first_input` alone (which names the first of them); empty for a recording in one file.
  std::vector<SourcePart> first_input_parts;
  // The pictures of several shots, read one after the other as the first input instead of
  // `first_input` (which names the first of them); empty for anything but a joined result.
  std::vector<ShotPicture> first_input_shots;
  VideoRequest video;
  AudioRequest audio;
  // The recording's subtitle streams are copied as they are, those the container holds.
  bool copy_subtitles = false;
  // The first input's time stamps are mended where its clock is damaged (see copied_clock.h),
  // for a result that copies the recording's picture.
  bool mend_clocks = false;
  SoundPlacement sound_placement;
  int32_t target_choice = kTargetByFileName;
  // When, where and with what it was recorded, for the output's metadata.
  ResultMetadata metadata;
  // A result joined from several shots: a chapter a shot, where the container keeps them.
  std::vector<ResultChapter> chapters;
  ContainerFacts container;
  // An MP4 output is written with its index before its media, so that a player can start
  // before the whole file has arrived.
  bool fast_start = false;
};
