#include "ui/settings_file.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "engine/job/job_request.h"
#include "ui/settings_writer.h"

namespace {

// What an option control shows.
constexpr size_t kLongestOptionText = 19;

constexpr std::string_view kBlanks = " \t";

// How "deinterlace" keeps each entry of kDeinterlaceList. Versions with a tick box wrote 1
// (ticked: looked at, then deinterlaced as found) and 0 (clear), and read any other number as
// ticked.
struct StoredDeinterlace {
  std::string_view entry;
  long long number;
};
constexpr StoredDeinterlace kStoredDeinterlace[] = {
    {kDeinterlaceList[0], 1},
    {kDeinterlaceList[1], 2},
    {kDeinterlaceList[2], 0},
};

std::string DeinterlaceNumber(std::string_view entry) {
  for (const StoredDeinterlace& stored : kStoredDeinterlace) {
    if (stored.entry == entry) return std::to_string(stored.number);
  }
  return DeinterlaceNumber(kDeinterlaceList[0]);
}

std::string DeinterlaceEntry(std::string_view text) {
  if (!text.empty()) {
    const long long number = SettingNumber(text);
    for (const StoredDeinterlace& stored : kStoredDeinterlace) {
      if (stored.number == number) return std::string(stored.entry);
    }
  }
  return std::string(kDeinterlaceList[0]);
}

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool SameName(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != text.npos;
}

// The file as its lines, each with its own line break (the last may have none), so that a
// write touches only the line it means and a file from Windows keeps its CR LF.
struct IniText {
  std::vector<std::string> lines;
  std::string line_break = "\n";
};

std::string_view Content(const std::string& line) {
  std::string_view content = line;
  if (content.ends_with('\n')) content.remove_suffix(1);
  if (content.ends_with('\r')) content.remove_suffix(1);
  return content;
}

void EndLine(std::string& line, const std::string& line_break) {
  if (!line.ends_with('\n')) line += line_break;
}

// No value when the file is there but cannot be read: a write must not replace what it could
// not see. A missing file is an empty one.
std::optional<std::string> FileText(const std::filesystem::path& path) {
  if (std::optional<std::string> text = TextStoredBehind(path)) return text;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code error;
    if (std::filesystem::exists(path, error) || error) return std::nullopt;
    return std::string();
  }
  std::string text{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return std::nullopt;
  return text;
}

std::optional<IniText> LoadIni(const std::filesystem::path& path) {
  const std::optional<std::string> whole = FileText(path);
  if (!whole) return std::nullopt;
  const std::string& text = *whole;
  IniText ini;
  for (size_t start = 0; start < text.size();) {
    const size_t line_end = text.find('\n', start);
    const size_t next = line_end == text.npos ? text.size() : line_end + 1;
    ini.lines.push_back(text.substr(start, next - start));
    start = next;
  }
  const size_t first_break = text.find('\n');
  if (first_break != text.npos && first_break > 0 && text[first_break - 1] == '\r') {
    ini.line_break = "\r\n";
  }
  return ini;
}

void StoreIni(const SettingsFile& file, const IniText& ini) {
  if (file.write_behind) {
    std::string text;
    for (const std::string& line : ini.lines) text += line;
    StoreBehind(file.path, std::move(text));
    return;
  }
  std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : ini.lines) out << line;
}

// A line between square brackets starts a section; any other line that is not blank is an
// entry whose key runs to the first equals sign (a line without one is a key without value).
struct LineMeaning {
  enum Kind { kBlank, kSection, kEntry } kind = kBlank;
  std::string_view name;
  std::string_view value;
};

LineMeaning Meaning(const std::string& line) {
  std::string_view text = Trim(Content(line));
  if (text.empty()) return {};
  if (text.front() == '[') {
    text.remove_prefix(1);
    return {LineMeaning::kSection, Trim(text.substr(0, text.find(']'))), {}};
  }
  const size_t equals = text.find('=');
  if (equals == text.npos) return {LineMeaning::kEntry, text, {}};
  return {LineMeaning::kEntry, Trim(text.substr(0, equals)), Trim(text.substr(equals + 1))};
}

// Where a key stands, or would go, in the first section of its name: later twins of a section
// or of a key are never read, so they are never written either.
struct KeyPlace {
  std::optional<size_t> section;  // its header line
  std::optional<size_t> entry;    // the key's line
  size_t last_line = 0;           // the section's last line that is not blank
};

KeyPlace FindKey(const IniText& ini, std::string_view section, std::string_view key) {
  KeyPlace place;
  for (size_t index = 0; index < ini.lines.size(); ++index) {
    const LineMeaning line = Meaning(ini.lines[index]);
    if (line.kind == LineMeaning::kSection) {
      if (place.section) break;
      if (SameName(line.name, section)) place.section = place.last_line = index;
    } else if (place.section && line.kind == LineMeaning::kEntry) {
      place.last_line = index;
      if (!place.entry && SameName(line.name, key)) place.entry = index;
    }
  }
  return place;
}

std::string Entry(std::string_view key, std::string_view value) {
  return std::string(key) + "=" + std::string(value);
}

std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  const passwd* user = getpwuid(getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "/";
}

// A relative $XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
std::filesystem::path ConfigurationFolder() {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  if (config_home != nullptr && config_home[0] == '/') return config_home;
  return HomeFolder() / ".config";
}

// The stored text's number, written anew, when it has one from `lowest` to `highest`; else
// empty.
std::string NumberWithin(const std::string& text, long long lowest, long long highest) {
  const long long number = SettingNumber(text);
  if (text.empty() || number < lowest || number > highest) return {};
  return std::to_string(number);
}

}  // namespace

SettingsFile SettingsFileInWorkingDirectory() {
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  return {directory / "config.ini"};
}

SettingsFile UserSettingsFile() {
  const std::filesystem::path folder = ConfigurationFolder() / "tovalin";
  const SettingsFile file{folder / "config.ini"};
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (std::filesystem::exists(file.path, error) || error) return file;
  const SettingsFile old_file = SettingsFileInWorkingDirectory();
  if (std::filesystem::is_regular_file(old_file.path, error)) {
    // A failed copy leaves nothing behind that could pass for the user's settings.
    if (!std::filesystem::copy_file(old_file.path, file.path, error)) {
      std::filesystem::remove(file.path, error);
    }
  }
  return file;
}

std::string ReadSetting(const SettingsFile& file, std::string_view section, std::string_view key) {
  const std::optional<IniText> ini = LoadIni(file.path);
  if (!ini) return {};
  const KeyPlace place = FindKey(*ini, section, key);
  if (!place.entry) return {};
  return std::string(Meaning(ini->lines[*place.entry]).value);
}

void WriteSetting(const SettingsFile& file, std::string_view section, std::string_view key,
                  std::string_view value) {
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return;
  std::optional<IniText> ini = LoadIni(file.path);
  if (!ini) return;
  std::vector<std::string>& lines = ini->lines;
  const std::string& line_break = ini->line_break;

  const KeyPlace place = FindKey(*ini, section, key);
  if (place.entry) {
    // The key keeps the spelling the file gives it.
    std::string& line = lines[*place.entry];
    const std::string own_break = line.substr(Content(line).size());
    line = Entry(Meaning(line).name, value) + own_break;
  } else if (place.section) {
    EndLine(lines[place.last_line], line_break);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.last_line) + 1,
                 Entry(key, value) + line_break);
  } else {
    if (!lines.empty()) EndLine(lines.back(), line_break);
    lines.push_back("[" + std::string(section) + "]" + line_break);
    lines.push_back(Entry(key, value) + line_break);
  }
  // A file that cannot be written keeps its old content; the caller is not told.
  StoreIni(file, *ini);
}

long long SettingNumber(std::string_view text) {
  size_t at = text.find_first_not_of(" \t\n\v\f\r");
  if (at == text.npos) return 0;
  const bool negative = text[at] == '-';
  if (text[at] == '-' || text[at] == '+') ++at;
  long long number = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    const int digit = text[at] - '0';
    if (negative) {
      if (number < (LLONG_MIN + digit) / 10) return LLONG_MIN;
      number = number * 10 - digit;
    } else {
      if (number > (LLONG_MAX - digit) / 10) return LLONG_MAX;
      number = number * 10 + digit;
    }
  }
  return number;
}

void SaveSettings(const SettingsFile& file, const WindowOptions& options) {
  const auto save = [&file](std::string_view key, std::string_view text) {
    WriteSetting(file, "output", key, text.substr(0, kLongestOptionText));
  };
  save("fps", options.fps);
  save("videobitrate", options.video_bitrate);
  save("audiobitrate", options.audio_bitrate);
  save("aspect", options.aspect);
  save("size", options.size);
  save("format", options.format);
  save("preview", options.preview ? "1" : "0");
  save("savemode", options.save_into_folder ? "1" : "0");
  save("deinterlace", DeinterlaceNumber(options.deinterlace));
  save("quality", options.quality);
  save("keyinterval", options.key_interval);
  save("speed", options.speed);
  save("naming", options.name_by_shot_time ? "1" : "0");
  save("dayfolders", options.folder_per_day ? "1" : "0");
  save("sidecar", options.xmp_sidecar ? "1" : "0");
}

StoredSettings ReadStoredSettings(const SettingsFile& file) {
  const auto read = [&file](std::string_view key) { return ReadSetting(file, "output", key); };
  StoredSettings stored;
  const std::filesystem::path folder = read("path");
  std::error_code error;
  if (!folder.empty() && std::filesystem::exists(folder, error)) stored.output_folder = folder;

  WindowOptions& options = stored.options;
  const std::string save_mode = read("savemode");
  options.save_into_folder = save_mode.empty() || SettingNumber(save_mode) != 0;
  options.format = read("format");
  options.size = read("size");
  options.fps = read("fps");
  options.audio_bitrate = read("audiobitrate");
  options.video_bitrate = read("videobitrate");
  if (SettingNumber(options.video_bitrate) == 0) options.video_bitrate = "9000";
  options.aspect = read("aspect");
  options.preview = SettingNumber(read("preview")) != 0;
  options.deinterlace = DeinterlaceEntry(read("deinterlace"));
  options.quality = NumberWithin(read("quality"), 0, 63);
  // A longer stretch than the encoders' own is none that a preset set.
  options.key_interval = NumberWithin(read("keyinterval"), 1, VideoRequest::kUsualKeyInterval);
  if (const std::string speed = read("speed"); !speed.empty()) options.speed = speed;
  options.name_by_shot_time = SettingNumber(read("naming")) != 0;
  options.folder_per_day = SettingNumber(read("dayfolders")) != 0;
  options.xmp_sidecar = SettingNumber(read("sidecar")) != 0;
  return stored;
}

void SaveOutputFolder(const SettingsFile& file, const std::filesystem::path& folder) {
  WriteSetting(file, "output", "path", folder.string());
}
