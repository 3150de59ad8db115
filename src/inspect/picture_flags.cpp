#include "inspect/picture_flags.h"

#include <memory>

#include "inspect/local_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// A camera flags every picture of a recording alike: the first few tell.
constexpr int kPicturesRead = 4;
// Sound and tables come between the pictures; a file without a picture is not read to its end.
constexpr int kMostPacketsRead = 400;

struct ParserClose {
  void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};
struct CodecContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// What the parser made of the picture it was last handed.
FlaggedPictures KindOfParsedPicture(const AVCodecParserContext& parser) {
  if (parser.picture_structure == AV_PICTURE_STRUCTURE_TOP_FIELD ||
      parser.picture_structure == AV_PICTURE_STRUCTURE_BOTTOM_FIELD ||
      parser.field_order == AV_FIELD_TT || parser.field_order == AV_FIELD_BB ||
      parser.field_order == AV_FIELD_TB || parser.field_order == AV_FIELD_BT) {
    return FlaggedPictures::kInterlaced;
  }
  return FlaggedPictures::kProgressive;
}

// Interlaced outweighs progressive: one picture flagged so tells.
FlaggedPictures Weightier(FlaggedPictures a, FlaggedPictures b) {
  return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

}  // namespace

FlaggedPictures ReadFlaggedPictures(const std::filesystem::path& path) {
  const LocalInputPtr container = OpenLocalInput(path);
  if (!container) return FlaggedPictures::kUnknown;
  const std::unique_ptr<AVCodecParserContext, ParserClose> parser(av_parser_init(AV_CODEC_ID_H264));
  const std::unique_ptr<AVCodecContext, CodecContextFree> codec(avcodec_alloc_context3(nullptr));
  const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!parser || !codec || !packet) return FlaggedPictures::kUnknown;
  // The demuxer hands whole pictures: each is parsed as it comes.
  parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
  FlaggedPictures flagged = FlaggedPictures::kUnknown;
  int pictures = 0;
  for (int read = 0; read < kMostPacketsRead && pictures < kPicturesRead; ++read) {
    if (av_read_frame(container.get(), packet.get()) < 0) break;
    const AVStream& stream = *container->streams[packet->stream_index];
    if (stream.codecpar->codec_id == AV_CODEC_ID_H264 && packet->size > 0) {
      uint8_t* picture = nullptr;
      int picture_size = 0;
      av_parser_parse2(parser.get(), codec.get(), &picture, &picture_size, packet->data,
                       packet->size, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (picture_size > 0 && parser->width > 0) {
        flagged = Weightier(flagged, KindOfParsedPicture(*parser));
        ++pictures;
      }
    }
    av_packet_unref(packet.get());
  }
  return flagged;
}

const char* DescribeFlaggedPictures(FlaggedPictures flagged) {
  switch (flagged) {
    case FlaggedPictures::kProgressive:
      return "progressive";
    case FlaggedPictures::kInterlaced:
      return "interlaced (as flagged)";
    case FlaggedPictures::kUnknown:
      break;
  }
  return "not read";
}
