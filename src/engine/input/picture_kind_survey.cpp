#include "engine/input/picture_kind_survey.h"

#include <algorithm>
#include <vector>

#include "engine/input/field_check.h"
#include "engine/picture/filter_graph.h"
#include "engine/input/local_file_url.h"

namespace {

// Stretches of 15 pictures (three rhythms of 3:2 pulldown): one at the start and the others
// spread over the rest, so that a part of another kind in a joined recording is seen. A
// stretch for every 8 s, four at most, keeps the survey under 2 % of a conversion (decoding a
// 1080 picture costs about a sixth of converting it to H.264). A recording shorter than 16 s
// has its start looked at alone; whatever its other part is, the decomber that progressive
// pictures get deinterlaces the interlaced pictures among them one by one.
constexpr int kStretchPictures = 15;
constexpr int64_t kRecordingPerStretch = 8 * int64_t{AV_TIME_BASE};
constexpr int kMostStretches = 4;

// More than half a stretch found alike, with no field repeated, outvotes whatever the rest
// would say, and 3:2 pulldown never gives as many alike in a row: the stretch ends there.
// Most recordings are all of one kind, so most stretches cost little more than half as much.
constexpr int kSettlingVerdicts = kStretchPictures / 2 + 1;

struct StretchCounts {
  int interlaced = 0;
  int progressive = 0;
  int repeated = 0;  // pictures with one field the same as the picture before's
  // Of the interlaced pictures, those whose top field is the older of the two, and those
  // whose bottom one is.
  int top_first = 0;
  int bottom_first = 0;

  bool Settled() const {
    if (repeated > 0) return false;
    return (interlaced >= kSettlingVerdicts && progressive == 0) ||
           (progressive >= kSettlingVerdicts && interlaced == 0);
  }
};

void Count(const AVFrame& checked, StretchCounts& counts) {
  const FieldVerdict verdict = ReadFieldVerdict(checked);
  if (verdict == FieldVerdict::kTopFirst || verdict == FieldVerdict::kBottomFirst) {
    ++counts.interlaced;
  }
  if (verdict == FieldVerdict::kTopFirst) ++counts.top_first;
  if (verdict == FieldVerdict::kBottomFirst) ++counts.bottom_first;
  if (verdict == FieldVerdict::kMatch) ++counts.progressive;
  if (RepeatsAField(checked)) ++counts.repeated;
}

// 3:2 pulldown repeats a field in two pictures of five and combs two of five: a fifth of
// each is the least that is not chance.
PictureKind Judge(const StretchCounts& counts, bool& judged) {
  const int total = counts.interlaced + counts.progressive;
  judged = total >= kStretchPictures / 2;
  if (!judged) return PictureKind::kInterlaced;
  if (counts.repeated * 5 >= total && counts.interlaced * 5 >= total &&
      counts.progressive * 10 >= total * 3) {
    return PictureKind::kPulldown;
  }
  return counts.interlaced > counts.progressive ? PictureKind::kInterlaced
                                                : PictureKind::kProgressive;
}

class PictureReader {
 public:
  // `probe`: find the recording's duration; the decoder learns the picture from the stream
  // itself either way.
  bool Open(const std::filesystem::path& path, bool probe) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, LocalFileUrl(path).c_str(), nullptr, nullptr) < 0) {
      return false;
    }
    container_.reset(context);
    if (probe && avformat_find_stream_info(context, nullptr) < 0) return false;
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) return false;
    decoder_.reset(avcodec_alloc_context3(codec));
    packet_.reset(av_packet_alloc());
    picture_.reset(av_frame_alloc());
    if (!decoder_ || !packet_ || !picture_) return false;
    if (avcodec_parameters_to_context(decoder_.get(), context->streams[stream_]->codecpar) < 0) {
      return false;
    }
    decoder_->thread_count = 1;
    return avcodec_open2(decoder_.get(), codec, nullptr) >= 0;
  }

  // Zero where the container does not say.
  int64_t Duration() const { return container_->duration > 0 ? container_->duration : 0; }

  // To `fraction` of the way through the file, by its bytes: a recording's time stamps may
  // start anywhere, and a joined one's jump back.
  void Seek(double fraction) {
    const int64_t size = avio_size(container_->pb);
    if (size <= 0) return;
    av_seek_frame(container_.get(), -1, static_cast<int64_t>(static_cast<double>(size) * fraction),
                  AVSEEK_FLAG_BYTE);
    avcodec_flush_buffers(decoder_.get());
    packets_before_key_ = 0;
    awaiting_key_ = true;
  }

  // The next decoded picture, or null at the end.
  AVFrame* Next() {
    while (true) {
      const int received = avcodec_receive_frame(decoder_.get(), picture_.get());
      // After a seek the pictures before the next key picture lack what they refer to.
      if (received >= 0 && (picture_->flags & AV_FRAME_FLAG_CORRUPT)) continue;
      if (received >= 0) return picture_.get();
      if (received != AVERROR(EAGAIN)) return nullptr;
      if (!SendPacket()) return nullptr;
    }
  }

 private:
  bool SendPacket() {
    while (true) {
      if (av_read_frame(container_.get(), packet_.get()) < 0) {
        return avcodec_send_packet(decoder_.get(), nullptr) >= 0;
      }
      const bool ours = packet_->stream_index == stream_ && !BeforeKey(*packet_);
      // A damaged packet costs the survey one picture, not its verdict.
      if (ours) static_cast<void>(avcodec_send_packet(decoder_.get(), packet_.get()));
      av_packet_unref(packet_.get());
      if (ours) return true;
    }
  }

  // After a seek, the pictures before the next key picture lack what they refer to: decoding
  // them would cost as much as the stretch's own pictures, only to throw them away. A stream
  // that marks no key pictures is decoded all the same after 60 packets (two seconds at 60i).
  bool BeforeKey(const AVPacket& packet) {
    if (!awaiting_key_) return false;
    awaiting_key_ = !(packet.flags & AV_PKT_FLAG_KEY) && ++packets_before_key_ <= kMostBeforeKey;
    return awaiting_key_;
  }

  static constexpr int kMostBeforeKey = 60;

  InputContainerPtr container_;
  CodecContextPtr decoder_;
  PacketPtr packet_;
  FramePtr picture_;
  int stream_ = -1;
  bool awaiting_key_ = false;
  int packets_before_key_ = 0;
};

StretchCounts CountStretch(PictureReader& reader) {
  StretchCounts counts;
  std::unique_ptr<PictureFilterGraph> field_check;
  for (int read = 0; read < kStretchPictures && !counts.Settled(); ++read) {
    const AVFrame* decoded = reader.Next();
    if (!decoded) break;
    const FramePtr luma = LumaView(*decoded);
    const AVFrame& picture = luma ? *luma : *decoded;
    if (!field_check) field_check = PictureFilterGraph::Make(picture, std::string(kFieldCheck));
    // idet is made for one picture size: a stretch ends where the size changes.
    if (!field_check || !field_check->Takes(picture) || !field_check->Push(picture, read)) break;
    while (const AVFrame* checked = field_check->Pull()) Count(*checked, counts);
  }
  if (field_check && !counts.Settled() && field_check->Finish()) {
    while (const AVFrame* checked = field_check->Pull()) Count(*checked, counts);
  }
  return counts;
}

// A stream's flags may name the wrong field first (telecine hands its encoder no order, and
// an x264 stream then says top first whatever its pictures show), which pairs the fields of
// 3:2 pulldown wrongly in two pictures of five. The pictures that mix two instants show which field
// is the older: four in five of them for one order is no chance.
FirstField SeenFirstField(int top_first, int bottom_first) {
  constexpr int kFewestTelling = 4;
  if (top_first + bottom_first < kFewestTelling) return FirstField::kAsFlagged;
  if (top_first > 4 * bottom_first) return FirstField::kTop;
  if (bottom_first > 4 * top_first) return FirstField::kBottom;
  return FirstField::kAsFlagged;
}

PictureKind Combine(const std::vector<PictureKind>& kinds) {
  if (kinds.empty()) return PictureKind::kInterlaced;
  int pulldown = 0;
  int interlaced = 0;
  for (const PictureKind kind : kinds) {
    pulldown += kind == PictureKind::kPulldown;
    interlaced += kind == PictureKind::kInterlaced;
  }
  const int count = static_cast<int>(kinds.size());
  if (pulldown * 2 > count) return PictureKind::kPulldown;
  // A stretch of pulldown among others is treated picture by picture, as interlaced parts are.
  const int progressive = count - pulldown - interlaced;
  if (progressive == count) return PictureKind::kProgressive;
  if (progressive == 0) return PictureKind::kInterlaced;
  return PictureKind::kMixed;
}

bool NamesFields(AVFieldOrder order) {
  return order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB ||
         order == AV_FIELD_BT;
}

const AVStream* FirstPictureStream(const std::vector<InputFile>& inputs) {
  if (inputs.empty() || !inputs[0].container) return nullptr;
  const AVFormatContext& container = *inputs[0].container;
  for (unsigned index = 0; index < container.nb_streams; ++index) {
    const AVStream* stream = container.streams[index];
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) return stream;
  }
  return nullptr;
}

// Pictures a second as recorded. A stream may count fields instead and give twice it.
AVRational PictureRate(const AVStream& stream) {
  AVRational rate = stream.avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = stream.r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return {0, 1};
  if (NamesFields(stream.codecpar->field_order) && av_q2d(rate) > 31.0) {
    rate = av_mul_q(rate, {1, 2});
  }
  return rate;
}

AVRational RateForChoice(AVRational pictures, PictureKind kind, RateChoice choice) {
  // 3:2 pulldown turns four pictures into five.
  if (kind == PictureKind::kPulldown) return av_mul_q(pictures, {4, 5});
  const bool fields_apart = kind == PictureKind::kInterlaced || kind == PictureKind::kMixed;
  if (choice == RateChoice::kOnePerField && fields_apart) return av_mul_q(pictures, {2, 1});
  return pictures;
}

}  // namespace

PictureSurvey SurveyPictures(const std::filesystem::path& recording,
                             std::optional<int64_t> known_duration) {
  PictureReader reader;
  if (!reader.Open(recording, !known_duration)) return {};
  const int64_t duration = known_duration ? *known_duration : reader.Duration();
  const int stretches =
      static_cast<int>(std::clamp<int64_t>(duration / kRecordingPerStretch, 1, kMostStretches));
  std::vector<PictureKind> kinds;
  int top_first = 0;
  int bottom_first = 0;
  for (int stretch = 0; stretch < stretches; ++stretch) {
    if (stretch > 0) reader.Seek(static_cast<double>(stretch) / stretches);
    const StretchCounts counts = CountStretch(reader);
    top_first += counts.top_first;
    bottom_first += counts.bottom_first;
    bool judged = false;
    const PictureKind kind = Judge(counts, judged);
    if (judged) kinds.push_back(kind);
  }
  return {Combine(kinds), SeenFirstField(top_first, bottom_first)};
}

PictureKind SurveyPictureKind(const std::filesystem::path& recording,
                              std::optional<int64_t> known_duration) {
  return SurveyPictures(recording, known_duration).kind;
}

void LookAtRecordingPictures(JobSettings& settings, const std::vector<InputFile>& inputs,
                             const std::filesystem::path& recording) {
  settings.recording_kind = PictureKind::kNotLooked;
  settings.recording_first_field = FirstField::kAsFlagged;
  settings.recording_rate = {0, 1};
  const AVStream* stream = FirstPictureStream(inputs);
  if (!stream || settings.request.video.copy || settings.request.video.drop) return;
  const bool fields = NamesFields(stream->codecpar->field_order);
  if (fields && settings.request.video.deinterlace == DeinterlaceMode::kAutomatic) {
    const int64_t duration = inputs[0].container->duration;
    const PictureSurvey survey = SurveyPictures(recording, std::max<int64_t>(duration, 0));
    settings.recording_kind = survey.kind;
    settings.recording_first_field = survey.first_field;
  }
  const PictureKind assumed =
      fields && settings.request.video.deinterlace != DeinterlaceMode::kKeepInterlaced
          ? PictureKind::kInterlaced
          : PictureKind::kProgressive;
  const PictureKind kind =
      settings.recording_kind == PictureKind::kNotLooked ? assumed : settings.recording_kind;
  settings.recording_rate =
      RateForChoice(PictureRate(*stream), kind, settings.request.video.rate_choice);
}
