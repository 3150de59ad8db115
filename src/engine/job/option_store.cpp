/*
 * Holds option values chosen before any codec or container exists and copies them onto contexts
 * made later. SetOption tries each media type's codec defaults, then the container defaults
 * (failing those, the first muxer whose private options define the name), then the scaler
 * defaults, and last an a, v or s prefix. The first place that knows the name takes the value, and
 * the definition's name is recorded once. The Apply methods walk the recorded names in first-set
 * order, read each value back as text and set it where the flags match.
 */
#include "engine/job/option_store.h"

#include <algorithm>
#include <new>

namespace {

// Type flag of each media type for the codec option search; 0 accepts any option.
constexpr std::array<int, AVMEDIA_TYPE_NB> kTypeFlags = {kVideoParam, kAudioParam, 0,
                                                         kSubtitleParam, 0};

// Option names of the older library generation that today's libraries call differently.
std::string CurrentOptionName(std::string_view name) {
  if (name == "gop") return "g";
  return std::string(name);
}

// Reads an option's current value as text; empty when the object cannot read it.
std::string OptionText(void* object, const std::string& name, int search_flags) {
  uint8_t* text = nullptr;
  // The library allocates the text, so it is copied out and freed here; a failed read and an empty
  // value both come back empty, and callers skip such options.
  if (av_opt_get(object, name.c_str(), search_flags, &text) < 0 || text == nullptr) return {};
  std::string value(reinterpret_cast<char*>(text));
  av_free(text);
  return value;
}

// For example flags 17 (encoding and video) meet required 17 but not required 9 (encoding and
// audio), since 17 & 9 is 1; required 0 is met by any flags.
bool HasAllFlags(int flags, int required_flags) {
  return (flags & required_flags) == required_flags;
}

}  // namespace

OptionStore::OptionStore() {
  for (int type = 0; type < AVMEDIA_TYPE_NB; ++type) {
    codec_defaults_[type].reset(avcodec_alloc_context3(nullptr));
    // A failed allocation throws, and the contexts already made are freed by their owning members.
    if (!codec_defaults_[type]) throw std::bad_alloc();
    codec_defaults_[type]->codec_type = static_cast<AVMediaType>(type);
  }
  container_defaults_.reset(avformat_alloc_context());
  // The 16x16 sizes only make a valid scaler context to hold scaler option values; nothing here
  // converts with it.
  scaler_defaults_.reset(sws_getContext(16, 16, AV_PIX_FMT_YUV420P, 16, 16, AV_PIX_FMT_YUV420P,
                                        SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!container_defaults_ || !scaler_defaults_) throw std::bad_alloc();
}

int OptionStore::SetOption(std::string_view requested_name, std::string_view value) {
  const std::string name = CurrentOptionName(requested_name);
  FoundOption found = SetOnCodecDefaults(name, value);
  if (!found.option) found = SetOnContainerDefaults(name, value);
  if (!found.option) found = SetOnScalerDefaults(name, value);
  if (!found.option) found = SetWithTypePrefix(name, value);
  // An unknown name and a value the option rejected both give -1, and neither is recorded.
  if (!found.option || found.set_result < 0) return -1;
  // Each name once: a long batch sets the same few options for every job, and the value
  // applied is always the latest one the defaults hold.
  if (std::find(set_names_.begin(), set_names_.end(), found.option->name) == set_names_.end()) {
    // The definition's name is recorded, not the request's: "gop" is kept as "g", and a prefixed
    // "vb" as "b".
    set_names_.emplace_back(found.option->name);
  }
  return 0;
}

OptionStore::FoundOption OptionStore::SetOnCodecDefaults(const std::string& name,
                                                         std::string_view value) {
  FoundOption found;
  const std::string text(value);
  // The lookup filters by each type's flags, so an option flagged for video and audio is written
  // into the video, audio, data and attachment defaults but not the subtitle one; a failed set
  // ends the loop with that result.
  for (int type = 0; type < AVMEDIA_TYPE_NB && found.set_result >= 0; ++type) {
    // The codec option definitions are the same for every codec context.
    const AVOption* option = av_opt_find(codec_defaults_[AVMEDIA_TYPE_VIDEO].get(), name.c_str(),
                                         nullptr, kTypeFlags[type], 0);
    if (!option) continue;
    found.option = option;
    found.set_result = av_opt_set(codec_defaults_[type].get(), name.c_str(), text.c_str(), 0);
  }
  return found;
}

OptionStore::FoundOption OptionStore::SetOnContainerDefaults(const std::string& name,
                                                             std::string_view value) {
  const AVOption* option = av_opt_find(container_defaults_.get(), name.c_str(), nullptr, 0, 0);
  if (!option) return SetOnMuxerPrivateOptions(name, value);
  const std::string text(value);
  return {option, av_opt_set(container_defaults_.get(), name.c_str(), text.c_str(), 0)};
}

OptionStore::FoundOption OptionStore::SetOnMuxerPrivateOptions(const std::string& name,
                                                               std::string_view value) {
  void* iteration = nullptr;
  // The first muxer in the library's iteration order that defines the name decides the check;
  // later muxers are not tried.
  while (const AVOutputFormat* muxer = av_muxer_iterate(&iteration)) {
    if (!muxer->priv_class) continue;
    // A fake object: the address of a pointer to the class is searched as if it were one.
    const AVClass** fake_object = const_cast<const AVClass**>(&muxer->priv_class);
    const AVOption* option =
        av_opt_find2(fake_object, name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ, nullptr);
    if (!option) continue;
    // Check the value on a scratch context of that muxer and keep the text it reads back.
    AVFormatContext* scratch = nullptr;
    if (avformat_alloc_output_context2(&scratch, muxer, nullptr, nullptr) < 0) {
      // Returned with the option found, so SetOption gives -1 instead of trying the scaler.
      return {option, AVERROR(ENOMEM)};
    }
    std::unique_ptr<AVFormatContext, ContainerFree> owner(scratch);
    const std::string text(value);
    int result = av_opt_set(scratch->priv_data, name.c_str(), text.c_str(), 0);
    if (result >= 0) {
      // The text kept is what the option reads back; if it cannot be read back it is empty and
      // ApplyContainerOptions skips it.
      muxer_private_values_[name] = {OptionText(scratch->priv_data, name, 0), option->flags};
    }
    return {option, result};
  }
  return {};
}

OptionStore::FoundOption OptionStore::SetOnScalerDefaults(const std::string& name,
                                                          std::string_view value) {
  const AVOption* option = av_opt_find(scaler_defaults_.get(), name.c_str(), nullptr, 0, 0);
  if (!option) return {};
  const std::string text(value);
  return {option, av_opt_set(scaler_defaults_.get(), name.c_str(), text.c_str(), 0)};
}

OptionStore::FoundOption OptionStore::SetWithTypePrefix(const std::string& name,
                                                        std::string_view value) {
  // A name needs a prefix letter and at least one more character: "ab" sets "b" on the audio
  // defaults.
  if (name.size() < 2) return {};
  AVMediaType type;
  switch (name[0]) {
    case 'a':
      type = AVMEDIA_TYPE_AUDIO;
      break;
    case 'v':
      type = AVMEDIA_TYPE_VIDEO;
      break;
    case 's':
      type = AVMEDIA_TYPE_SUBTITLE;
      break;
    default:
      return {};
  }
  const std::string bare_name = name.substr(1);
  AVCodecContext* defaults = codec_defaults_[type].get();
  // Searched with no type flags: the prefix picks which defaults hold the value, not which options
  // qualify.
  const AVOption* option = av_opt_find(defaults, bare_name.c_str(), nullptr, 0, 0);
  if (!option) return {};
  const std::string text(value);
  return {option, av_opt_set(defaults, bare_name.c_str(), text.c_str(), 0)};
}

void OptionStore::ApplyOptions(AVCodecContext* source, AVCodecContext* destination,
                               int required_flags) const {
  // Names recorded from the container, a muxer or the scaler are tried too and skipped when the
  // source does not define them.
  for (const std::string& name : set_names_) {
    const AVOption* option = av_opt_find(source, name.c_str(), nullptr, 0, 0);
    if (!option || !HasAllFlags(option->flags, required_flags)) continue;
    const std::string text = OptionText(source, name, 0);
    if (text.empty()) continue;
    av_opt_set(destination, name.c_str(), text.c_str(), 0);  // unknown options are skipped
  }
}

void OptionStore::ApplyContainerOptions(AVFormatContext* destination, int required_flags) const {
  for (const std::string& name : set_names_) {
    ContainerValue value;
    // For a name defined in both places, the generic container defaults win over a value kept from
    // a muxer.
    if (const AVOption* option =
            av_opt_find(container_defaults_.get(), name.c_str(), nullptr, 0, 0)) {
      value = {OptionText(container_defaults_.get(), name, 0), option->flags};
    } else if (auto kept = muxer_private_values_.find(name); kept != muxer_private_values_.end()) {
      value = kept->second;
    } else {
      continue;
    }
    if (value.text.empty() || !HasAllFlags(value.flags, required_flags)) continue;
    // AV_OPT_SEARCH_CHILDREN lets a name reach the container's child objects, such as its muxer's
    // private data, where the options kept from a muxer's private class live.
    av_opt_set(destination, name.c_str(), value.text.c_str(), AV_OPT_SEARCH_CHILDREN);
  }
}
