/*
 * Turns tovalin-cli's argument list into a CliRequest and builds its usage text. ParseCommandLine
 * walks the arguments left to right. Plain words, and every argument after "--", become sources.
 * Bare flags set their field directly, and --copy-card takes the next two arguments. Any other
 * option is looked up by the part before "=" in the OptionSetters table, whose lambda checks the
 * value against the lists and tables of batch/option_lists.h and writes it into the request.
 * Setters run in command-line order, so a later option writes over what an earlier one set. The
 * first error text a setter returns ends the parse without a request.
 */
#include "app/cli_options.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <span>
#include <system_error>
#include <utility>

#include "batch/option_lists.h"

namespace {

// Each byte passes through unsigned char, because std::tolower is undefined for negative values
// other than EOF, which bytes above 127 would give as plain char.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Joins the entries with ", ", so {"a", "b"} gives "a, b" and an empty span gives an empty string.
std::string ListOf(std::span<const std::string_view> entries) {
  std::string list;
  for (std::string_view entry : entries) list += (list.empty() ? "" : ", ") + std::string(entry);
  return list;
}

// The entry of `entries` equal to `value`, compared without regard to case.
std::optional<std::string> Entry(std::span<const std::string_view> entries,
                                 const std::string& value) {
  // Both sides are lowered at each comparison. The first match wins, and the entry comes back in
  // the list's own spelling rather than the user's.
  for (std::string_view entry : entries) {
    if (Lower(std::string(entry)) == Lower(value)) return std::string(entry);
  }
  return std::nullopt;
}

// A format's shorter name on the command line, one without a blank, as its row gives it.
std::string FormatFromName(const std::string& value, const FormatRow*& format) {
  // Short names are tried first, against the lowered value. A row's cli_name therefore only ever
  // matches if it is written in lower case, and a row with an empty cli_name is never matched
  // here.
  for (const FormatRow& row : kFormatTable) {
    if (!row.cli_name.empty() && Lower(value) == row.cli_name) {
      format = &row;
      return {};
    }
  }
  // Not a short name, so the full list names are tried, in any case.
  const std::optional<std::string> entry = Entry(kFormatList, value);
  if (!entry) {
    // The error names every full list entry and then each short name with the list text of its
    // row, e.g. "h264 for …".
    std::string names;
    for (const FormatRow& row : kFormatTable) {
      if (row.cli_name.empty()) continue;
      names += std::string(names.empty() ? "" : ", ") + std::string(row.cli_name) + " for " +
               std::string(row.list_text);
    }
    return "unknown format '" + value + "'; choose one of " + ListOf(kFormatList) + " (" + names +
           ")";
  }
  // The format pointer is written only on success; on either error path it keeps what it pointed
  // to before.
  format = FindFormat(*entry);
  return {};
}

// Size and frame rate entries that have a one-word name on the command line.
constexpr std::pair<std::string_view, std::string_view> kSizeShortNames[] = {
    {"source", kSizeSameAsRecording},
};
// Each short name maps to the list's own entry text, so FromListOrShortName hands on the same
// string the list would.
constexpr std::pair<std::string_view, std::string_view> kFpsShortNames[] = {
    {"source", kFpsSameAsRecording},
    {"field", kFpsOnePerField},
};

// --deinterlace's words for the entries of kDeinterlaceList.
// --speed's words, in EncoderSpeed's order.
constexpr std::pair<std::string_view, EncoderSpeed> kSpeedNames[] = {
    {"fastest", EncoderSpeed::kFastest},
    {"fast", EncoderSpeed::kFast},
    {"balanced", EncoderSpeed::kBalanced},
    {"small", EncoderSpeed::kSmallFile},
};

// Compared against the lowered value, so these words only match while they stay in lower case.
constexpr std::pair<std::string_view, DeinterlaceMode> kDeinterlaceNames[] = {
    {"auto", DeinterlaceMode::kAutomatic},
    {"always", DeinterlaceMode::kAlways},
    {"off", DeinterlaceMode::kKeepInterlaced},
};

// Given both for a WxH that parses but fails IsEncodableSize and for a word found neither among
// the short names nor in kSizeList.
std::string SizeError(const std::string& value) {
  return "unknown size '" + value + "'; give WIDTHxHEIGHT in even numbers from " +
         std::to_string(kSmallestSide) + " to " + std::to_string(kLargestSide) +
         " (e.g. 854x480), or source for the recording's own size";
}

// Upper bound for --threads; values above it are refused rather than clamped.
constexpr int kMostThreads = 64;
constexpr int kMostQuality = 63;  // SVT-AV1's scale ends there; x264's and x265's at 51

// A value of at most 9 digits is below 1,000,000,000, so std::stol cannot throw and the later cast
// to int32_t or int keeps the number. Signs, blanks and decimal points fail the digit test. "007"
// passes as 7, while "0" and "000" fail the last test.
bool IsPositiveNumber(const std::string& text) {
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }) &&
         std::stol(text) > 0;
}

// Sets one option from its value; gives an error text, or empty when all is well.
using OptionSetter = std::function<std::string(const std::string& value, CliRequest& request)>;

// On an unknown value, target is left untouched and the error lists every entry of the list.
std::string FromList(std::span<const std::string_view> list, const char* what,
                     const std::string& value, std::string& target) {
  const std::optional<std::string> entry = Entry(list, value);
  if (!entry)
    return std::string("unknown ") + what + " '" + value + "'; choose one of " + ListOf(list);
  target = *entry;
  return {};
}

using ShortNames = std::span<const std::pair<std::string_view, std::string_view>>;

// A short name must equal the lowered value exactly. Otherwise the value falls through to the
// list, which also ignores case.
std::string FromListOrShortName(std::span<const std::string_view> list, ShortNames short_names,
                                const char* what, const std::string& value, std::string& target) {
  for (const auto& [short_name, entry] : short_names) {
    if (Lower(value) == short_name) {
      target = entry;
      return {};
    }
  }
  return FromList(list, what, value, target);
}

// A function-local static, built once on its first call, so the lambdas are shared across calls.
// Keys are the full option names with their "--", as ParseCommandLine cuts them out of the
// argument.
const std::map<std::string, OptionSetter>& OptionSetters() {
  static const std::map<std::string, OptionSetter> setters{
      {"--format",
       [](const std::string& value, CliRequest& request) {
         // As in the window: a format picked by hand leaves a streaming preset's key interval.
         request.choices.key_interval = 0;
         // FormatFromName writes request.choices.format through its reference only when the name
         // is known. The key interval above is zeroed even when the name is unknown, but the parse
         // then stops with the error.
         return FormatFromName(value, request.choices.format);
       }},
      {"--size",
       [](const std::string& value, CliRequest& request) -> std::string {
         // The list is the quick choice; any other even size is taken as well.
         if (const std::optional<PictureSize> size = ParsePictureSize(value)) {
           // A value that reads as WxH never falls through to the list: if its size can't be
           // encoded, it fails here.
           if (!IsEncodableSize(*size)) return SizeError(value);
           request.choices.size = size;
           return {};
         }
         // For list words, e.g. "source", or a list entry. The size is set to whatever
         // ParsePictureSize makes of the entry text, even after a failed lookup left the entry
         // empty; that failure still ends the parse.
         std::string entry;
         std::string error = FromListOrShortName(kSizeList, kSizeShortNames, "size", value, entry);
         request.choices.size = ParsePictureSize(entry);
         // Any lookup failure is replaced by SizeError, so the user sees the WxH rule rather than
         // only the list.
         return error.empty() ? error : SizeError(value);
       }},
      {"--fps",
       [](const std::string& value, CliRequest& request) {
         std::string entry;
         std::string error =
             FromListOrShortName(kFpsList, kFpsShortNames, "frame rate", value, entry);
         // Rate and fps are both written, and only when the entry text parses. After a failed
         // lookup the entry stays empty, and the lookup's error is returned either way.
         if (const std::optional<PictureRate> rate = ParsePictureRate(entry)) {
           request.choices.rate = rate->rate;
           request.choices.fps = rate->fps;
         }
         return error;
       }},
      {"--audio-bitrate",
       [](const std::string& value, CliRequest& request) {
         std::string entry;
         std::string error = FromList(kAudioBitrateList, "audio bit rate", value, entry);
         // The bit rate is converted from the list's own entry text, and only on a successful
         // lookup.
         if (error.empty()) request.choices.audio_kilobits = AudioKilobitsOf(entry);
         return error;
       }},
      {"--aspect",
       [](const std::string& value, CliRequest& request) {
         std::string entry;
         std::string error = FromList(kAspectList, "aspect", value, entry);
         if (error.empty()) request.choices.aspect = AspectOf(entry);
         return error;
       }},
      {"--video-bitrate",
       [](const std::string& value, CliRequest& request) -> std::string {
         // Only whole positive numbers are taken; the usage text's cap of 19000 is not applied
         // here.
         if (!IsPositiveNumber(value)) {
           return "the video bit rate must be a whole number of kbit/s, not '" + value + "'";
         }
         request.choices.video_kilobits = static_cast<int32_t>(std::stol(value));
         // A bit rate asked for is kept to, unless a quality is asked for as well.
         if (request.choices.quality == kUsualQuality) request.choices.quality = kAtBitRate;
         return {};
       }},
      {"--quality",
       [](const std::string& value, CliRequest& request) -> std::string {
         // The short-circuit means std::stol only runs after IsPositiveNumber has passed, so it
         // can neither throw nor overflow.
         if (!IsPositiveNumber(value) || std::stol(value) > kMostQuality) {
           return "the quality must be a whole number from 1 to " + std::to_string(kMostQuality) +
                  ", not '" + value + "'";
         }
         request.choices.quality = static_cast<int32_t>(std::stol(value));
         return {};
       }},
      {"--preset",
       [](const std::string& value, CliRequest& request) -> std::string {
         // Matching is FindPreset's own. The error lists each row's menu_text in table order.
         const std::optional<Preset> preset = FindPreset(value);
         if (!preset) {
           std::vector<std::string_view> names;
           for (const Preset& known : kPresetTable) names.push_back(known.menu_text);
           return "unknown preset '" + value + "'; choose one of " + ListOf(names);
         }
         // Only the fields ApplyPreset writes are changed. Setters for later options run after it
         // and write over them.
         ApplyPreset(*preset, request.choices);
         return {};
       }},
      {"--deinterlace",
       [](const std::string& value, CliRequest& request) -> std::string {
         // Case is ignored here, as with --speed, unlike the exact matches of --name, --folders
         // and --join.
         for (const auto& [name, mode] : kDeinterlaceNames) {
           if (Lower(value) == name) {
             request.choices.deinterlace = mode;
             return {};
           }
         }
         return "unknown deinterlacing '" + value + "'; choose auto, always or off";
       }},
      {"--speed",
       [](const std::string& value, CliRequest& request) -> std::string {
         for (const auto& [name, speed] : kSpeedNames) {
           if (Lower(value) == name) {
             request.choices.speed = speed;
             return {};
           }
         }
         return "unknown speed '" + value + "'; choose fastest, fast, balanced or small";
       }},
      {"--threads",
       [](const std::string& value, CliRequest& request) -> std::string {
         // Same checks as --quality: 1 to kMostThreads. A value of "0" is refused, not read as
         // "all cores".
         if (!IsPositiveNumber(value) || std::stol(value) > kMostThreads) {
           return "the number of threads must be a whole number from 1 to " +
                  std::to_string(kMostThreads) + ", not '" + value + "'";
         }
         request.threads = static_cast<int>(std::stol(value));
         return {};
       }},
      {"--name",
       [](const std::string& value, CliRequest& request) -> std::string {
         // Compared exactly, so "Source" or "SHOT-TIME" are refused.
         if (value != "source" && value != "shot-time") {
           return "unknown naming '" + value + "'; choose source or shot-time";
         }
         request.choices.placing.name_by_shot_time = value == "shot-time";
         return {};
       }},
      {"--join",
       [](const std::string& value, CliRequest& request) -> std::string {
         // Only the exact word "day" groups by day, and its minutes field is 0.
         if (value == "day") {
           request.shot_grouping = ShotGrouping{ShotGrouping::By::kDay, 0};
           return {};
         }
         // rfind with position 0 only tests whether the value starts with "gap=". Any other value
         // gives an empty minutes string, which IsPositiveNumber refuses.
         const std::string minutes = value.rfind("gap=", 0) == 0 ? value.substr(4) : "";
         // "gap=90" gives a pause of 90 minutes. The extra length test caps the value at 999999
         // minutes, while "gap=" and "gap=0" are refused.
         if (!IsPositiveNumber(minutes) || minutes.size() > 6) {
           return "unknown joining '" + value + "'; choose day or gap=MINUTES";
         }
         request.shot_grouping =
             ShotGrouping{ShotGrouping::By::kPause, static_cast<int>(std::stol(minutes))};
         return {};
       }},
      {"--folders",
       [](const std::string& value, CliRequest& request) -> std::string {
         // Compared exactly, like --name.
         if (value != "none" && value != "day") {
           return "unknown folders '" + value + "'; choose none or day";
         }
         request.choices.placing.folder_per_day = value == "day";
         return {};
       }},
      {"--output-dir",
       [](const std::string& value, CliRequest& request) -> std::string {
         std::error_code error;
         // The error_code overload keeps is_directory from throwing, so a path it can't check
         // counts as not a folder.
         if (value.empty() || !std::filesystem::is_directory(value, error)) {
           return "the output folder '" + value + "' is not a folder";
         }
         request.choices.placing.beside_source = false;
         // Made absolute against the working directory at parse time, then lexically_normal
         // removes "." and ".." by text alone, without following links.
         request.choices.placing.output_folder =
             std::filesystem::absolute(value, error).lexically_normal();
         return {};
       }},
  };
  return setters;
}

}  // namespace

// A failed parse returns no request and the error text; a successful one returns the request and
// an empty text.
CliParse ParseCommandLine(const std::vector<std::string>& arguments) {
  CliRequest request;
  bool options_ended = false;
  bool convert = false;  // --convert, before or after --copy-card
  for (size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    // Empty arguments, arguments not starting with '-', and a lone "-" are sources, as is
    // everything once "--" has been seen.
    if (options_ended || argument.empty() || argument[0] != '-' || argument == "-") {
      request.sources.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h") {
      request.show_help = true;
    } else if (argument == "--version") {
      request.show_version = true;
    } else if (argument == "--null") {
      request.null_separated = true;
    } else if (argument == "--no-join") {
      request.join = false;
    } else if (argument == "--sidecar") {
      request.choices.placing.xmp_sidecar = true;
    } else if (argument == "--list" || argument == "--dry-run") {
      request.list_only = true;
    } else if (argument == "--copy-card") {
      // Two more arguments must follow. With 3 arguments and --copy-card at index 0, 0 + 2 >= 3 is
      // false, so indices 1 and 2 are taken verbatim, even when they start with '-'.
      if (index + 2 >= arguments.size()) {
        return {std::nullopt, "the option '--copy-card' needs a card and a destination folder"};
      }
      // A --convert seen earlier is carried in here; one seen later sets it at the line below.
      request.copy_card = CardCopyPaths{arguments[index + 1], arguments[index + 2], convert};
      index += 2;
    } else if (argument == "--convert") {
      convert = true;
      if (request.copy_card) request.copy_card->convert = true;
    } else {
      // "--size=854x480" splits at the first '=' into name and value. Bare flags given with "=",
      // such as "--help=x", land here and are reported as unknown options.
      const size_t equals = argument.find('=');
      const std::string name = argument.substr(0, equals);
      const auto setter = OptionSetters().find(name);
      if (setter == OptionSetters().end()) return {std::nullopt, "unknown option '" + name + "'"};
      std::string value;
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (index + 1 < arguments.size()) {
        value = arguments[++index];
      } else {
        return {std::nullopt, "the option '" + name + "' needs a value"};
      }
      if (std::string error = setter->second(value, request); !error.empty()) {
        return {std::nullopt, error};
      }
    }
  }
  // Checked after the loop, so the order of the card paths and any other sources makes no
  // difference.
  if (request.copy_card && !request.sources.empty()) {
    return {std::nullopt, "--copy-card copies one card (and converts its copy); '" +
                              request.sources.front().string() + "' is one file too many"};
  }
  // Uses the local flag, because request.copy_card is empty when --convert is given without
  // --copy-card.
  if (convert && !request.copy_card) {
    return {std::nullopt, "--convert converts the copy of a card, and needs --copy-card"};
  }
  // --help or --version alone is a complete request; otherwise there must be a source or a card to
  // copy.
  if (request.sources.empty() && !request.copy_card && !request.show_help &&
      !request.show_version) {
    return {std::nullopt, "no file to convert"};
  }
  return {request, {}};
}

// The preset names are gathered from kPresetTable, so the text follows the table.
std::string UsageText() {
  std::vector<std::string_view> presets;
  for (const Preset& preset : kPresetTable) presets.push_back(preset.menu_text);
  // The size list is shown in rows of 3, 7, 10 and 5 entries, then up to kSizeOfRecording, so
  // entries from kSizeOfRecording on are not listed. The frame rates shown skip kFpsList's first
  // two entries.
  return "Usage: tovalin-cli [OPTIONS] FILE|FOLDER...\n"
         "       tovalin-cli --copy-card CARD DEST [--convert [OPTIONS]]\n"
         "Converts camcorder recordings (AVCHD .mts/.m2ts, and the MP4/MOV files of XAVC S\n"
         "cards and DCIM folders) one after another, as the Tovalin window does, and prints\n"
         "the path of each file it made.\n"
         "\n"
         "Options (the defaults are the window's at its first start):\n"
         "  --format FORMAT        " +
         ListOf(kFormatList) +
         " (any case;\n"
         "                         h264 for MP4 H.264: H.264 and AAC; h265 for MP4 H.265:\n"
         "                         H.265 and AAC; av1 for MKV AV1: AV1 and Opus;\n"
         "                         mkv-original and mp4-original: the camera's picture\n"
         "                         copied as it is (H.264 or H.265 into either), its sound\n"
         "                         and subtitles copied into MKV, AAC and no subtitles in MP4;\n"
         "                         default MPG2)\n"
         "  --size WxH             any even size, e.g. 854x480; the window lists " +
         ListOf(std::span(kSizeList).subspan(0, 3)) +
         ",\n"
         "                         " +
         ListOf(std::span(kSizeList).subspan(3, 7)) +
         ",\n"
         "                         " +
         ListOf(std::span(kSizeList).subspan(10, 10)) +
         ",\n"
         "                         " +
         ListOf(std::span(kSizeList).subspan(20, 5)) +
         ",\n"
         "                         " +
         ListOf(std::span(kSizeList).subspan(25, kSizeOfRecording - 25)) +
         ",\n"
         "                         source: the recording's own size (default 1280x720)\n"
         "  --fps RATE             " +
         ListOf(std::span(kFpsList).subspan(2)) +
         ",\n"
         "                         source: the recording's own rate (25, 29.97, 23.976 once\n"
         "                         3:2 pulldown is undone, 50 or 59.94), or field: one picture\n"
         "                         per field of an interlaced recording (50 or 59.94)\n"
         "                         (default 25)\n"
         "  --video-bitrate KBPS   video bit rate in kbit/s, at most 19000 is used (default 9000)\n"
         "  --quality N            H.264, H.265 and AV1 at this constant quality, the\n"
         "                         encoder's constant rate factor (1 to 63, lower is better;\n"
         "                         default 23 for H.264, 28 for H.265, 35 for AV1); they\n"
         "                         keep to a bit rate only when --video-bitrate is given\n"
         "                         without --quality\n"
         "  --speed SPEED          H.264, H.265 and AV1: fastest, fast, balanced (default) or\n"
         "                         small: quicker and larger, or slower and smaller at the\n"
         "                         same quality\n"
         "  --audio-bitrate KBPS   " +
         ListOf(kAudioBitrateList) +
         " (default 256)\n"
         "  --aspect RATIO         4/3 or 16/9 (default 16/9)\n"
         "  --preset NAME          a preset of the window's Presets menu; options after it\n"
         "                         override it: " +
         ListOf(presets) +
         "\n"
         "  --deinterlace MODE     auto: the pictures of an interlaced source are looked at;\n"
         "                         whole pictures stay whole, 3:2 pulldown is undone and\n"
         "                         interlaced pictures are deinterlaced (a DVD of the source's\n"
         "                         own field rate stays interlaced); always: every picture is\n"
         "                         deinterlaced; off: interlacing is kept, encoded as such by\n"
         "                         MP4 H.264, else the fields are woven into one picture\n"
         "                         (default auto)\n"
         "  --threads N            keep N cores busy; the results are the same whatever N is,\n"
         "                         except that H.264, H.265 and AV1 are the same for the\n"
         "                         same N on any machine\n"
         "                         (default: all cores)\n"
         "  --output-dir DIR       put the results in DIR (default: beside each source)\n"
         "  --name shot-time       name each result by when it was shot, on the camera's\n"
         "                         clock: 2021-01-17 17-33-17.mp4; a recording without a\n"
         "                         date keeps its own name (default: source, its own name)\n"
         "  --folders day          put each result in a folder of its day, 2021-01-17/\n"
         "                         (default: none)\n"
         "  --list, --dry-run      convert nothing: print each recording's path, length,\n"
         "                         date and place, whether its pictures are flagged\n"
         "                         progressive or interlaced, the files it joins and the\n"
         "                         name its result would get with the other options\n"
         "  --sidecar              write NAME.EXT.xmp beside each result: the local time\n"
         "                         with its offset, the place and the camera's make, for\n"
         "                         photo libraries (and what AVI, WMV, FLV and MPEG files\n"
         "                         have no field for)\n"
         "  --join day             join the recordings shot on one day (their local date)\n"
         "                         into one result, in the order they were shot, each a\n"
         "                         chapter titled with its time (MKV and MP4; AVI, FLV,\n"
         "                         MPEG and WMV keep no chapters); shots of another size\n"
         "                         or rate are converted to the first's, which the\n"
         "                         original formats refuse; named as the first shot\n"
         "  --join gap=MINUTES     likewise, a pause longer than MINUTES starting a new one\n"
         "  --no-join              convert each file of a recording the camera split into\n"
         "                         files of its own (default: one result per recording)\n"
         "  --null                 end each result's path with a NUL character instead of a\n"
         "                         new line, for xargs -0 and the like\n"
         "  --copy-card CARD DEST  convert nothing: copy the whole card (every file and\n"
         "                         folder, with their times) into a folder of DEST named by\n"
         "                         its first and last shot days, 2024-06-01 \u2013 2024-06-03;\n"
         "                         read each file back from the disk, compare it with the\n"
         "                         card's by SHA-256 and list it in SHA256SUMS there (for\n"
         "                         sha256sum -c). Run again, it continues where it stopped;\n"
         "                         it never writes to the card nor overwrites a file that\n"
         "                         differs from the card's, which it reports instead\n"
         "  --convert              with --copy-card: once the copy is whole, convert its\n"
         "                         recordings (read from the copy) with the other options;\n"
         "                         standard output then carries the results' paths\n"
         "  --help                 show this text\n"
         "  --version              show the version\n"
         "\n"
         "Each result is named after its source with the new extension (.avi, .flv, .mkv, .mp4,\n"
         ".mpg or .wmv) and numbered when the name is taken; no file is ever overwritten.\n"
         "A source that carries its camera's recording date passes it on: into the result's\n"
         "metadata (MP4, WMV, AVI and FLV) and its modification time. The path of each result\n"
         "stands alone on its line of standard output (a path with a line break in it is\n"
         "quoted as the shell reads it back: 'a'$'\\012''b'); its date follows on standard\n"
         "error as \"tovalin-cli: PATH: recorded 2021-01-17 17:33:17+05:30\".\n"
         "Progress goes to standard error. Ctrl-C cancels as the window's Cancel button does\n"
         "(a conversion in its last step keeps what it wrote); a second Ctrl-C stops at once\n"
         "and removes the file in the making. SIGTERM, SIGHUP and SIGQUIT act as Ctrl-C does.\n"
         "No temporary file is left behind either way; the folder of a run that was killed\n"
         "outright is removed by the next run. Only transport streams (.mts, .m2ts, .ts) are\n"
         "taken as sources.\n"
         "A FOLDER (a camcorder's card, a copy of its PRIVATE or BDMV folder, or copied\n"
         "files) gives its recordings: a shot the camera split over several files becomes one\n"
         "result, named after its first file, as the card's playlists or, without them, the\n"
         "files' time stamps join them. What a damaged card's folder leaves out is said on\n"
         "standard error.\n"
         "\n"
         "Exit status: 0 when every file was converted, 1 when any failed or the batch was\n"
         "cancelled, 2 for a usage error, 130 after a second Ctrl-C. With --copy-card: 0\n"
         "when every file of the card is in the copy and verified (and, with --convert,\n"
         "every recording converted), 1 otherwise.\n";
}
