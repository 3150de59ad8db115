#pragma once

// Keeps the output frame clock in step with the input clock by dropping or repeating
// pictures, scales them to the output size and encodes them: on the reading thread, or in
// the stages of the stream's picture pipeline.

#include "engine/run/transcode_session.h"

// Where an encoded video stream's decoded pictures go, chosen once when the run is set up:
// prepared and encoded on the reading thread, or handed to a picture pipeline.
class PictureStage {
 public:
  virtual ~PictureStage() = default;
  // Takes the decoded picture, shown at `source_time` (microseconds).
  virtual void Push(AVFrame& picture, int64_t source_time) = 0;
  // No more pictures come: the filter's and the encoder's held-back pictures are let out.
  virtual void Drain() = 0;
  // The run ends: what was pushed is encoded (unless the job was stopped); nothing held back
  // comes out. Later calls, and calls after Drain, do nothing.
  virtual void Cut() = 0;
  // The frame index the decided pictures reach, as the reading loop follows the output clock.
  virtual int64_t frames_decided() const = 0;
};

// The stage that prepares and encodes each picture on the reading thread.
PictureStagePtr PicturesOnReadingThread(const EncodingTarget& output, PictureState& state);

// How many times a picture is sent to the encoder (0 drops it); may move the frame index.
int VideoSendCount(OutputStream& stream, double input_time, bool variable_frame_rate);

// Where pictures ready for the encoder go: straight into it, or to an encoding stage.
class EncoderFeed {
 public:
  virtual ~EncoderFeed() = default;
  // A picture of the encoder's size and pixel format for the scaler to write into; null
  // when none could be made.
  virtual AVFrame* ScaleTarget() = 0;
  // Hands `frame` on, to be sent `count` times with the frame indexes from `first_index` on.
  virtual void Send(AVFrame& frame, int count, int64_t first_index) = 0;
};

// Decides how often a decoded picture (shown at `source_time`, microseconds) is sent, scales
// it when it must be, and hands it to `feed`. A picture the stream's filter takes goes through
// the filter first.
void PrepareDecoded(const EncodingTarget& output, PictureState& state, AVFrame& picture,
                    int64_t source_time, EncoderFeed& feed);
// The pictures the stream's filter still holds, once no more come.
void PrepareHeldBack(const EncodingTarget& output, PictureState& state, EncoderFeed& feed);
// Sends a prepared picture to the encoder `count` times and writes the packets that result.
void SendPicture(const EncodingTarget& output, AVFrame& frame, int count, int64_t first_index);
// Drains the encoder into the output; an encoder never sent a picture has nothing to drain.
void DrainEncoder(const EncodingTarget& output);
// Sends an encoder that never had a picture a blank one, where it could not be closed
// without one (see NeedsAPictureBeforeClosing); what it makes of it is never written.
void ReadyEncoderForClosing(OutputStream& stream);

// Gives `frame` buffers of the encoder's size and pixel format, unless it has them.
bool EnsurePictureBuffers(AVFrame& frame, const AVCodecContext& encoder);
