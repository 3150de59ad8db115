#pragma once

// The files and streams of one job, owned by the job its run builds and ended with it. The file
// tables are filled by input opening and output set-up; the stream tables are built by the
// run's set-up and released at its end. Each output stream holds the state of the stage that
// fills it (pictures, sound or a copy); each stage is handed the entries and the state it works
// on.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "engine/input/file_facts.h"
#include "engine/input/recording_source.h"
#include "engine/job/conversion_status.h"
#include "engine/job/job_outcome.h"
#include "engine/output/output_file.h"
#include "engine/picture/picture_filter.h"
#include "engine/run/av_handles.h"
#include "engine/run/stream_clock.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

class PictureStage;
// Ends the stage (a pipeline's threads are stopped) and frees it; defined with the stage.
struct PictureStageFree {
  void operator()(PictureStage* stage) const;
};
using PictureStagePtr = std::unique_ptr<PictureStage, PictureStageFree>;

struct InputFile {
  // A recording in several files is read through it; it outlives the container opened on it.
  std::unique_ptr<RecordingSource> source;
  // A file read by the container itself, as it was when opened; nothing for a recording read
  // through `source`, or a file whose facts could not be told.
  std::filesystem::path file;
  std::optional<FileFacts> opened;
  InputContainerPtr container;
  // One decoder context per stream of the container, in stream order.
  std::vector<CodecContextPtr> decoders;
  int64_t ts_offset = 0;  // microseconds, added to every time stamp of the file
};

struct OutputStreamSetup {
  AVStream* stream = nullptr;  // owned by the output's container
  CodecContextPtr codec;       // encoder context, or the muxer's parameters for a copy
  bool copied = false;         // packets are passed on unchanged
};

struct OutputFile {
  // Declared first so that it is released last, after the codec contexts.
  OutputContainerPtr container;
  std::vector<OutputStreamSetup> streams;
  // The file is open and every muxing parameter took: a run may start on it.
  bool ready = false;
  // The file this job created, so that the job may remove it again; empty when none.
  std::filesystem::path created_file;
  // What the container writes into; null for containers that write no file of their own.
  std::unique_ptr<OutputFileSink> sink;
};

struct ResamplerFree {
  void operator()(SwrContext* context) const { swr_free(&context); }
};
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFree>;

struct AudioFifoFree {
  void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;

struct InputFileState {
  bool eof_reached = false;
  int first_stream = 0;  // index in input_streams of the file's stream 0
  int stream_count = 0;  // streams appearing later are dropped
};

struct InputStream {
  int file_index = 0;
  int stream_index = 0;
  AVStream* stream = nullptr;
  AVCodecContext* decoder = nullptr;  // owned by the input file
  bool discard = true;                // no output takes this stream: its packets are dropped
  bool decoding_needed = false;
  int64_t next_pts = AV_NOPTS_VALUE;  // microseconds: predicted time of the next unit
  int64_t pts = 0;                    // microseconds: time of the unit in hand
  // Microseconds: the decoding time of the last packet read and the one predicted for the
  // next. They follow the packets, not the decoder, which may hold some back.
  int64_t read_dts = AV_NOPTS_VALUE;
  int64_t next_read_dts = AV_NOPTS_VALUE;
  // Microseconds between the last two pictures read, when that is a picture's length; 0 before.
  int64_t picture_step = 0;
  // Followed, and mended, where the job repairs the clocks of what it copies.
  StreamClock clock;
};

// The picture stage of an encoded video stream: how its pictures are filtered, timed and
// scaled, and where they go.
struct PictureState {
  // The input time (microseconds) that becomes the output's time 0, the time of the first
  // picture; unset until that picture comes.
  int64_t time_origin = AV_NOPTS_VALUE;
  // The time of the last picture prepared and the last step between two, microseconds, and how
  // many pictures came out of order. Past a few, the clock is not believed: one picture a frame.
  int64_t last_picture_time = AV_NOPTS_VALUE;
  int64_t last_picture_step = 0;
  int disordered_pictures = 0;

  // Pictures of another size or pixel format are scaled into `scaled_picture`.
  bool video_resample = false;
  FramePtr scaled_picture;
  ScalerPtr scaler;
  int scaler_source_height = 0;
  // Deinterlacing or field-by-field scaling of an interlaced source; null: none.
  PictureFilterPtr picture_filter;
  // The encoder is told the source's field order (the options ask for interlaced coding).
  bool field_order_wanted = false;
  // On the reading thread or through a picture pipeline, chosen once at set-up. Declared last,
  // so that it ends, and a pipeline's threads stop, before the rest is released.
  PictureStagePtr pictures;
};

// The rate, channels and sample format of decoded sound, as a resampler is made for them.
struct SoundShape {
  int sample_rate = 0;
  int channels = 0;
  uint64_t channel_mask = 0;  // 0 where the layout is not one of the usual ones
  AVSampleFormat format = AV_SAMPLE_FMT_NONE;
  bool operator==(const SoundShape&) const = default;
};

// The sound stage of an encoded audio stream.
struct SoundState {
  // Sound of another rate or channel count goes through `resampler`; sound of another
  // sample format alone through `reformatter`.
  bool audio_resample = false;
  ResamplerPtr resampler;
  SoundShape resampler_from;  // a recording's sound may change it part way
  ResamplerPtr reformatter;
  AVSampleFormat reformatter_from = AV_SAMPLE_FMT_NONE;
  AudioFifoPtr fifo;           // samples waiting to fill an encoder frame
  FramePtr converted_audio;    // output of the resampler or the reformatter, grown as needed
  int converted_capacity = 0;  // samples per channel that converted_audio can hold
  FramePtr encoder_frame;      // one encoder frame taken from the fifo
  int64_t samples_encoded = 0;
  // Sound placed on the job's clock: until the first chunk comes, how it is to be lined up
  // is open; afterwards `next_sound_time` (microseconds) is where the next chunk belongs.
  bool sound_started = false;
  int64_t next_sound_time = 0;
  int sound_clock_jumps = 0;         // gaps and steps back of the sound's clock so far
  int64_t samples_to_leave_out = 0;  // of the sound's start, not yet taken out
  int64_t packet_time_shift = 0;     // added to every packet, encoder time base
};

// A stream whose packets are passed on unchanged.
struct CopyState {
  AVRational frame_time{0, 1};  // copied video: the length of one picture
  // Copied AAC: the sampling rate its first ADTS header named (an index into the standard's
  // table); -1 before.
  int aac_rate_index = -1;
};

struct OutputStream {
  int file_index = 0;
  int stream_index = 0;
  int source_index = 0;
  AVStream* stream = nullptr;
  AVCodecContext* encoder = nullptr;  // owned by the output file
  bool encoding_needed = false;
  int32_t frame_number = 0;  // frames sent to the encoder, or packets copied
  InputStream* sync_source = nullptr;
  int64_t next_frame_index = 0;  // video: index of the next frame in the encoder's time base
  int64_t muxed_time = 0;        // other kinds: time of the next packet, stream time base
  int64_t packets_written = 0;
  int64_t first_packet_time = AV_NOPTS_VALUE;  // stream time base
  int64_t last_dts = AV_NOPTS_VALUE;           // of the last packet written, stream time base
  // The state of the stage that fills the stream, set up with it: none for a stream no stage
  // fills (an encoded subtitle).
  std::variant<std::monostate, PictureState, SoundState, CopyState> stage;
};

// The picture stage of an encoded video stream; null for every other stream.
PictureStage* PicturesOf(const OutputStream& stream);

// What every stream's writing shares: the packet reused for each write, and whether a write
// failed.
struct PacketWriter {
  PacketPtr packet;
  // Set when a write into an output failed: the run stops, since nothing more can be kept.
  // The encoding stage of a picture pipeline sets it on its own thread.
  std::atomic<bool> failed{false};
};

struct TranscodeSession {
  std::vector<InputFile> input_files;
  std::vector<OutputFile> output_files;

  // Reused from packet to packet. Declared before the streams, whose picture stages write
  // until they end.
  PacketPtr read_packet;
  FramePtr decoded_frame;
  PacketWriter writer;

  // Built by the run's set-up, released at its end.
  std::vector<InputFileState> input_file_states;
  std::vector<InputStream> input_streams;
  std::vector<OutputStream> output_streams;
};

// Hands one packet to its output's interleaving writer, which takes the packet's data. A
// failed write marks the writer, which ends the run.
void WritePacket(PacketWriter& writer, AVFormatContext& output, OutputStream& stream,
                 AVPacket& packet);

// Writes every packet the stream's encoder has ready, each moved by `time_shift` (encoder time
// base).
void WriteEncodedPackets(PacketWriter& writer, AVFormatContext& output, OutputStream& stream,
                         int64_t time_shift = 0);

// What a stage that encodes into one output stream is handed: the stream, the file it goes
// into, the writer the job's streams share, and where it notes what the job did.
struct EncodingTarget {
  AVFormatContext& container;
  OutputStream& stream;
  PacketWriter& writer;
  JobOutcome& outcome;
  ConversionStatus& status;
};
