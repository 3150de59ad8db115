/*
 * Converts each shot of a group into a picture file of its own and then joins the shots' sounds
 * into one WAV. Along the way it gathers the chapters and picture kinds a later pass needs to
 * build one result. MakeShotPasses calls ShotPasses::MakeShot once per shot, in order, then
 * JoinSounds once. The shots share state between these calls: the first shot's picture facts,
 * encoding choices rewritten to its rate, a running length for chapter times, and a list with one
 * sound entry per shot. On any failure the reason is kept and the picture list is cleared.
 */
#include "batch/shot_joining.h"

#include <algorithm>
#include <system_error>

#include "batch/job_fault.h"
#include "batch/sound_preparation.h"
#include "batch/wav_joining.h"
#include "engine/input/local_file_url.h"
#include "engine/input/picture_kind.h"
#include "engine/run/av_handles.h"
#include "inspect/source_survey.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The size and rate of the picture a pass made, as the final pass will read them.
struct PictureFacts {
  int32_t width = 0;
  int32_t height = 0;
  AVRational rate{0, 1};
  bool operator==(const PictureFacts& other) const {
    // av_cmp_q compares the rates as fractions, so 30000/1001 and 60000/2002 count as equal.
    return width == other.width && height == other.height && av_cmp_q(rate, other.rate) == 0;
  }
};

std::optional<PictureFacts> ReadPictureFacts(const std::filesystem::path& file) {
  const InputContainerPtr container = OpenLocalFile(file);
  if (!container) return std::nullopt;
  AVFormatContext* context = container.get();
  // Stream info must be read first so that the picture size and frame rate are filled in.
  if (avformat_find_stream_info(context, nullptr) < 0) return std::nullopt;
  const int index = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return std::nullopt;
  AVStream* stream = context->streams[index];
  const AVRational rate = av_guess_frame_rate(context, stream, nullptr);
  // A rate with a zero or negative part is refused because MakeShot divides by its numerator to
  // get the shot's length.
  if (rate.num <= 0 || rate.den <= 0) return std::nullopt;
  return PictureFacts{stream->codecpar->width, stream->codecpar->height, rate};
}

// How long after it is decoded the recording's first key picture is shown, microseconds: a pass
// that copies the picture tells the time its first packet is decoded, a pass that encodes it
// the time the picture is shown. Read from the recording, as a Matroska copy keeps no decoding
// times.
int64_t FirstPictureDelay(const std::filesystem::path& file) {
  const InputContainerPtr container = OpenLocalFile(file);
  if (!container) return 0;
  AVFormatContext* context = container.get();
  const PacketPtr packet(av_packet_alloc());
  if (!packet) return 0;
  while (av_read_frame(context, packet.get()) >= 0) {
    const AVStream& stream = *context->streams[packet->stream_index];
    if (stream.codecpar->codec_type != AVMEDIA_TYPE_VIDEO || !(packet->flags & AV_PKT_FLAG_KEY)) {
      // Packets that are skipped are released before the next read, so each read starts on an
      // empty packet.
      av_packet_unref(packet.get());
      continue;
    }
    const bool timed = packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE;
    const int64_t delay =
        timed ? av_rescale_q(packet->pts - packet->dts, stream.time_base, AV_TIME_BASE_Q) : 0;
    // A negative delay, untimed packets or no key picture at all give 0.
    return std::max<int64_t>(delay, 0);
  }
  return 0;
}

std::string FactsText(const PictureFacts& facts) {
  char text[64];
  std::snprintf(text, sizeof text, "%dx%d at %.3g pictures a second", facts.width, facts.height,
                av_q2d(facts.rate));
  return text;
}

std::filesystem::path ShotPictureFile(const std::filesystem::path& temporary,
                                      const FormatRow& format, size_t index) {
  // Names count from shot-1. ShotIntermediates builds the same names, so any change must stay in
  // step there.
  return temporary / ("shot-" + std::to_string(index + 1) + "." + format.extension);
}

std::filesystem::path ShotSoundFile(const std::filesystem::path& temporary, size_t index) {
  return temporary / ("shot-" + std::to_string(index + 1) + ".wav");
}

std::filesystem::path JoinedSoundFile(const std::filesystem::path& temporary) {
  return temporary / "shots.wav";
}

// A chapter is titled with the shot's local time, without its offset: the shots of a day share
// it, and a player's chapter list has little room.
std::string ChapterTitle(const ShotToJoin& shot) {
  if (shot.recorded) return shot.recorded->Text().substr(0, 19);
  // A shot without a date is titled with its file name without the extension.
  return shot.source.stem().string();
}

// Must see the shots in index order, because the first shot to reach TakePictureFacts fixes the
// size and rate for all the others.
class ShotPasses {
 public:
  ShotPasses(Engine& engine, const PassRunner& run_pass, const FormatRow& format,
             EncodingChoices choices, const std::filesystem::path& temporary,
             const std::atomic<bool>& cancel)
      : engine_(engine),
        run_pass_(run_pass),
        format_(format),
        choices_(choices),
        temporary_(temporary),
        cancel_(cancel) {}

  bool MakeShot(const ShotToJoin& shot, size_t index);
  bool JoinSounds();
  JoinedShots& joined() { return joined_; }

 private:
  bool Fail(const ShotToJoin& shot, const std::string& reason) {
    // The reason is prefixed with the shot's file name, and false is returned so callers can
    // return Fail directly.
    joined_.failure = shot.source.filename().string() + ": " + reason;
    return false;
  }
  JobRequest PictureRequest(const ShotToJoin& shot, const SourceSurvey& survey,
                            const std::filesystem::path& file) const;
  bool TakePictureFacts(const ShotToJoin& shot, const std::filesystem::path& file);
  bool MakeSound(const ShotToJoin& shot, const SourceSurvey& survey, size_t index,
                 int64_t picture_start, int64_t picture_length);

  Engine& engine_;
  const PassRunner& run_pass_;
  const FormatRow& format_;
  // This is a copy, so rewriting the rate after the first shot changes only this group's later
  // passes.
  EncodingChoices choices_;
  const std::filesystem::path& temporary_;
  const std::atomic<bool>& cancel_;
  std::optional<PictureFacts> first_facts_;
  PictureFacts facts_;  // of the shot in hand
  std::vector<ShotSound> sounds_;
  // Each shot's chapter starts at this value.
  int64_t joined_length_ = 0;  // microseconds of the shots so far
  JoinedShots joined_;
};

JobRequest ShotPasses::PictureRequest(const ShotToJoin& shot, const SourceSurvey& survey,
                                      const std::filesystem::path& file) const {
  if (!format_.copies_picture) {
    // An encoding format gets a normal picture pass for the shot and its parts.
    return PicturePassRequest(format_, choices_, shot.source, file, shot.parts);
  }
  // The picture alone: the sound comes with the other shots' from the joined sound.
  OriginalInputs inputs;
  inputs.recording = shot.source;
  inputs.parts = shot.parts;
  inputs.output = file;
  inputs.picture_codec = survey.picture_codec;
  JobRequest request = OriginalCopyRequest(format_, choices_.audio_bit_rate, inputs);
  request.copy_subtitles = false;
  return request;
}

// Every shot's picture must come out as the first's: an encoded one is made so, a copied one
// is refused otherwise.
bool ShotPasses::TakePictureFacts(const ShotToJoin& shot, const std::filesystem::path& file) {
  const std::optional<PictureFacts> facts = ReadPictureFacts(file);
  if (!facts) return Fail(shot, kPictureUnreadable);
  facts_ = *facts;
  if (!first_facts_) {
    first_facts_ = facts_;
    // The shots after the first take its rate, whatever their own.
    choices_.rate_choice = RateChoice::kAsAsked;
    // For example, a 30000/1001 rate becomes about 29.97 pictures a second.
    choices_.fps = static_cast<float>(av_q2d(facts_.rate));
    return true;
  }
  // Equal here means the same width, the same height and the same rate as the first shot.
  if (facts_ == *first_facts_) return true;
  return Fail(shot, "its picture is " + FactsText(facts_) + ", the first shot's " +
                        FactsText(*first_facts_) + ": " + std::string(format_.list_text) +
                        " copies each picture as it is and cannot join them");
}

bool ShotPasses::MakeShot(const ShotToJoin& shot, size_t index) {
  const SourceSurvey survey = SurveySource(shot.source);
  if (!survey.opened) return Fail(shot, "not a recording");
  if (!survey.has_picture) return Fail(shot, kPictureUnreadable);
  if (survey.names_sound && !survey.has_sound) return Fail(shot, kSoundUnreadable);
  // This check runs before any pass, so a copy that the container cannot take fails without
  // writing anything.
  if (format_.copies_picture && !ContainerTakes(format_, survey.picture_codec)) {
    return Fail(shot, std::string("its picture is ") + avcodec_get_name(survey.picture_codec) +
                          ", which " + std::string(format_.list_text) + " cannot hold");
  }
  const std::filesystem::path file = ShotPictureFile(temporary_, format_, index);
  const JobOutcome job = run_pass_(PictureRequest(shot, survey, file));
  // A cancel or a stopped job returns false without setting a failure, so the caller gets no
  // pictures and no reason.
  if (cancel_.load() || job.stopped) return false;
  if (!job.made_file()) {
    return Fail(shot, JobFault(job, IntermediateFolderName(temporary_), kPictureUnreadable));
  }
  // A file with no pictures in it is treated as unreadable.
  if (job.pictures_written == 0) return Fail(shot, kPictureUnreadable);
  if (!TakePictureFacts(shot, file)) return false;
  // The length is the picture count times den/num in microseconds: 300 pictures at 30000/1001 give
  // 300 × 1,000,000 × 1001 / 30000 = 10,010,000.
  const int64_t length =
      av_rescale(job.pictures_written, int64_t{AV_TIME_BASE} * facts_.rate.den, facts_.rate.num);
  joined_.pictures.push_back({file, length});
  joined_.chapters.push_back({joined_length_, joined_length_ + length, ChapterTitle(shot)});
  joined_.picture_kinds.push_back(DescribePictureKind(job.picture_kind));
  joined_length_ += length;
  // For a copied picture, the key picture delay is read from the first part when the shot is
  // split, else from the recording itself.
  const int64_t picture_start =
      job.first_picture_time +
      (format_.copies_picture
           ? FirstPictureDelay(shot.parts.empty() ? shot.source : shot.parts.front().file)
           : 0);
  return MakeSound(shot, survey, index, picture_start, length);
}

bool ShotPasses::MakeSound(const ShotToJoin& shot, const SourceSurvey& survey, size_t index,
                           int64_t picture_start, int64_t picture_length) {
  if (!survey.has_sound) {
    // A shot without sound still gets an entry, so sounds_ keeps one entry per shot in order, each
    // with its picture length.
    sounds_.push_back({{}, 0, picture_length});
    return true;
  }
  // Every shot's sound is decoded by the libraries, which bring it to one rate whatever the
  // shot's own: AC-3 decoded apart keeps its rate, and a shot at 44.1 kHz would not join.
  const SoundSource source{.recording = shot.source,
                           .parts = shot.parts,
                           .temporary = temporary_,
                           .is_ac3 = false,
                           .keep_ac3 = false,
                           .picture_length = survey.picture_length};
  ReadySound ready = PrepareSound(engine_, source, cancel_);
  if (!ready.failure.empty()) return Fail(shot, ready.failure);
  // An empty file without a failure is silent on a cancel, and is counted as unreadable sound
  // otherwise.
  if (ready.file.empty()) return cancel_.load() ? false : Fail(shot, kSoundUnreadable);
  CheckSoundClock(ready, picture_start, survey.picture_length);
  // The sound steps write the same files for every shot.
  const std::filesystem::path kept = ShotSoundFile(temporary_, index);
  std::error_code error;
  // The prepared sound is moved to a name for this shot, because the next shot's sound steps will
  // reuse the same file names.
  std::filesystem::rename(ready.file, kept, error);
  if (error)
    return Fail(shot, FolderFault("cannot write here", IntermediateFolderName(temporary_)));
  // The offset is the sound's start minus the picture's: a sound at 1,000,000 with a picture at
  // 1,033,367 gives -33367.
  sounds_.push_back({kept, ready.start - picture_start, picture_length});
  return true;
}

bool ShotPasses::JoinSounds() {
  bool any_sound = false;
  for (const ShotSound& sound : sounds_) any_sound = any_sound || !sound.file.empty();
  // When no shot has sound, no joined file is made and joined_.sound stays unset.
  if (!any_sound) return true;
  const std::filesystem::path joined = JoinedSoundFile(temporary_);
  if (!JoinShotSounds(sounds_, joined)) {
    joined_.failure = "the shots' sound could not be joined";
    return false;
  }
  joined_.sound = joined;
  return true;
}

}  // namespace

JoinedShots MakeShotPasses(Engine& engine, const PassRunner& run_pass,
                           const std::vector<ShotToJoin>& shots, const FormatRow& format,
                           EncodingChoices choices, const std::filesystem::path& temporary,
                           const std::atomic<bool>& cancel) {
  ShotPasses passes(engine, run_pass, format, choices, temporary, cancel);
  for (size_t index = 0; index < shots.size(); ++index) {
    if (!passes.MakeShot(shots[index], index)) {
      // Only the pictures are cleared. Chapters and kinds from the earlier shots remain, and an
      // empty picture list marks the failure.
      passes.joined().pictures.clear();
      return passes.joined();
    }
  }
  if (!passes.JoinSounds()) passes.joined().pictures.clear();
  return passes.joined();
}

std::vector<std::filesystem::path> ShotIntermediates(const std::filesystem::path& temporary,
                                                     const FormatRow& format, size_t shot_count) {
  // Every name that a group of this size could use is listed, whether or not it was made.
  std::vector<std::filesystem::path> files{JoinedSoundFile(temporary)};
  for (size_t index = 0; index < shot_count; ++index) {
    files.push_back(ShotPictureFile(temporary, format, index));
    files.push_back(ShotSoundFile(temporary, index));
  }
  return files;
}
