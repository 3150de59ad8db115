#pragma once

// One owner for every FFmpeg handle: unique_ptr types whose deleters are the libraries' own
// free functions.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

struct CodecContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;

// An input container: closes the file it opened and frees the context.
struct InputContainerClose {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputContainerPtr = std::unique_ptr<AVFormatContext, InputContainerClose>;

// An output container: closes a file the library opened for it, then frees the context and
// streams. A file the engine gave it (custom I/O) is the engine's to close.
struct OutputContainerFree {
  void operator()(AVFormatContext* context) const {
    const bool library_file = context->oformat && !(context->oformat->flags & AVFMT_NOFILE) &&
                              !(context->flags & AVFMT_FLAG_CUSTOM_IO);
    if (library_file) avio_closep(&context->pb);
    avformat_free_context(context);
  }
};
using OutputContainerPtr = std::unique_ptr<AVFormatContext, OutputContainerFree>;

struct ScalerFree {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFree>;

struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
