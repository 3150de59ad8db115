#pragma once

// Keeps the output frame clock in step with the input clock by dropping or repeating
// pictures, scales them to the output size and encodes them: on the reading thread, or in
// the stages of the stream's picture pipeline.

#include "engine/engine.h"

void EncodeVideoFrame(Engine& engine, AVFormatContext& output, OutputStream& stream,
                      AVFrame& picture);

// How many times a picture is sent to the encoder (0 drops it); may move the frame index.
int VideoSendCount(OutputStream& stream, double input_time, bool variable_frame_rate);

// Lets out the pictures a filter held back and drains the encoder at the end of the run.
void FlushVideo(Engine& engine, AVFormatContext& output, OutputStream& stream);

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
void PrepareDecoded(Engine& engine, const AVFormatContext& output, OutputStream& stream,
                    AVFrame& picture, int64_t source_time, EncoderFeed& feed);
// The pictures the stream's filter still holds, once no more come.
void PrepareHeldBack(Engine& engine, const AVFormatContext& output, OutputStream& stream,
                     EncoderFeed& feed);
// Sends a prepared picture to the encoder `count` times and writes the packets that result.
void SendPicture(Engine& engine, AVFormatContext& output, OutputStream& stream, AVFrame& frame,
                 int count, int64_t first_index);
// Drains the encoder into the output.
void DrainEncoder(Engine& engine, AVFormatContext& output, OutputStream& stream);

// Gives `frame` buffers of the encoder's size and pixel format, unless it has them.
bool EnsurePictureBuffers(AVFrame& frame, const AVCodecContext& encoder);
