#pragma once

// What a job did, decided from its own results: whether it made its file, why not, and what
// the file holds. The job runner fills it; the conversion worker judges a row by it.

#include <cstdint>
#include <string>

#include "engine/input/picture_kind.h"

enum class JobFailure {
  kNone,
  kNoInput,         // no input could be opened
  kNoOutput,        // no container for the output, or no stream to write
  kCannotCreate,    // the output file could not be made (see system_error)
  kWriteFailed,     // writing, flushing or closing the output failed (see system_error)
  kUndecodable,     // a stream has no picture or sound the libraries can decode
  kEncoderFailed,   // an encoder could not be opened with the job's settings
  kEncodingFailed,  // an encoder refused the end of the stream: the file would be cut short
  kSetupFailed,     // any other failure before the first packet
  kRunaway,         // the output grew far past the source's content: damaged time stamps
  kSourceChanged,   // a file of the recording was cut short, grew or was replaced while read
};

// A message a user is shown at once when a job meets it; RunJob passes it to the engine's
// message sink after the job.
enum class JobMessage {
  kNone,
  kScalerFailed,     // no scaler for the pictures
  kEncoderRefused,   // an encoder would not open with the job's settings
  kResamplerFailed,  // no resampler for the sound
};

struct JobOutcome {
  JobFailure failure = JobFailure::kNone;
  int system_error = 0;  // errno of a failed create, write or close
  bool stopped = false;  // cancelled or interrupted before the inputs ended
  int64_t pictures_written = 0;
  int64_t sound_packets_written = 0;
  // Times of the first picture and the first sound unit that reached the output, in
  // microseconds on the first input's clock (its start is 0); kNoTime when none did.
  int64_t first_picture_time = kNoTime;
  int64_t first_sound_time = kNoTime;
  // Where the first sound packet written lies on the job's clock, microseconds (before the
  // encoder's delay, when the container marks it, that is before 0); kNoTime for none.
  int64_t first_sound_packet_time = kNoTime;
  // Where the last sound packet written ends on the job's clock, microseconds; kNoTime for none.
  int64_t sound_end_time = kNoTime;
  // The sound's time stamps jumped further than any real gap: it was kept continuous instead.
  bool sound_clock_damaged = false;
  // The pictures' time stamps made no sense: they were taken one a frame, at the output's rate.
  bool picture_clock_damaged = false;
  // Copied sound changed its rate part way where the container keeps one for the whole stream
  // (AAC's set-up): what follows the change plays at the first rate, or not at all.
  bool copied_sound_changed_rate = false;
  // What the pictures of an interlaced recording turned out to be, when they were looked at.
  PictureKind picture_kind = PictureKind::kNotLooked;
  JobMessage message = JobMessage::kNone;

  static constexpr int64_t kNoTime = INT64_MIN;

  bool made_file() const { return failure == JobFailure::kNone; }
};

struct MessageText {
  const char* text;
  const char* title;
};
// The words of a message; empty for kNone.
MessageText TextOf(JobMessage message);

// Why a job failed, in words a user can act on; empty when it did not fail.
std::string DescribeFailure(const JobOutcome& outcome);
