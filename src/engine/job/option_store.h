#pragma once

// Named encoder and container options ("b", "gop", "maxrate", "muxrate", ...), decided before
// the codec or container they are meant for exists. A value is first written into a defaults
// object of the right kind and its name recorded; every codec or container context made later
// receives, by name, each recorded option whose definition carries the flags asked for.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run/av_handles.h"

extern "C" {
#include <libavutil/opt.h>
}

// Flags of option definitions, as the libraries give them.
inline constexpr int kEncodingParam = AV_OPT_FLAG_ENCODING_PARAM;  // 1
inline constexpr int kDecodingParam = AV_OPT_FLAG_DECODING_PARAM;  // 2
inline constexpr int kAudioParam = AV_OPT_FLAG_AUDIO_PARAM;        // 8
inline constexpr int kVideoParam = AV_OPT_FLAG_VIDEO_PARAM;        // 16
inline constexpr int kSubtitleParam = AV_OPT_FLAG_SUBTITLE_PARAM;  // 32

class OptionStore {
 public:
  OptionStore();
  OptionStore(const OptionStore&) = delete;
  OptionStore& operator=(const OptionStore&) = delete;

  // 0 when an option of that name was found and took the value, -1 otherwise.
  int SetOption(std::string_view name, std::string_view value);

  // Copies every recorded option that `source` holds and whose flags include all of
  // `required_flags` onto `destination`. Options the destination does not know are skipped.
  void ApplyOptions(AVCodecContext* source, AVCodecContext* destination, int required_flags) const;
  // The same from the container defaults onto an input or output container.
  void ApplyContainerOptions(AVFormatContext* destination, int required_flags) const;

  // Defaults of one media type: video, audio, data, subtitle or attachment.
  AVCodecContext* codec_defaults(AVMediaType type) const { return codec_defaults_.at(type).get(); }
  const std::vector<std::string>& set_names() const { return set_names_; }

 private:
  struct FoundOption {
    const AVOption* option = nullptr;
    int set_result = 0;
  };
  struct ContainerValue {
    std::string text;
    int flags = 0;
  };
  struct ContainerFree {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
  };

  FoundOption SetOnCodecDefaults(const std::string& name, std::string_view value);
  FoundOption SetOnContainerDefaults(const std::string& name, std::string_view value);
  FoundOption SetOnMuxerPrivateOptions(const std::string& name, std::string_view value);
  FoundOption SetOnScalerDefaults(const std::string& name, std::string_view value);
  FoundOption SetWithTypePrefix(const std::string& name, std::string_view value);

  std::array<CodecContextPtr, AVMEDIA_TYPE_NB> codec_defaults_;
  std::unique_ptr<AVFormatContext, ContainerFree> container_defaults_;
  // Options that today's libraries keep in a muxer's private settings (such as "muxrate")
  // rather than in every container context: their checked text and their flags.
  std::map<std::string, ContainerValue> muxer_private_values_;
  ScalerPtr scaler_defaults_;
  std::vector<std::string> set_names_;
};
