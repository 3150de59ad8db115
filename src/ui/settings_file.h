#pragma once

// The user's choices kept from one run to the next in "config.ini", a Windows INI file read
// and written the way the Win32 private-profile functions do: sections and keys matched
// without regard to case, values trimmed of blanks, a written key replaced in place, a new
// key put at the end of its section and a new section at the end of the file, and every other
// line left exactly as it was. Only the window's thread uses it (and, for a file written
// behind, the thread that stores it). Free of Qt: the window fills
// and reads the plain records below.

#include <filesystem>
#include <string>
#include <string_view>

#include "batch/option_lists.h"

// Where every read and write of a run goes.
struct SettingsFile {
  std::filesystem::path path;
  // Writes are handed to a thread of their own (ui/settings_writer) instead of waiting on the
  // disk; reads still see them at once.
  bool write_behind = false;
};

// "config.ini" in the working directory as it is now, kept as a full path so that nothing that
// changes the working directory later (a file dialog, say) moves the file.
SettingsFile SettingsFileInWorkingDirectory();

// "tovalin/config.ini" in the user's configuration folder: $XDG_CONFIG_HOME when it is set to
// an absolute path, else ~/.config. The folder is made when it is missing. When that file does
// not exist yet but the working directory holds a "config.ini" (where earlier versions kept
// it), a copy of it becomes the new file, so that the user's choices move along once.
SettingsFile UserSettingsFile();

// The value of `key` in `section`, blanks around it removed; empty when the file, the section
// or the key is missing.
std::string ReadSetting(const SettingsFile& file, std::string_view section, std::string_view key);

// Writes "key=value" into `section`. Its success is not reported: a file that cannot be
// written keeps its old content. A value, key or section holding a line break is not written,
// since it would split into lines of its own and change other keys.
void WriteSetting(const SettingsFile& file, std::string_view section, std::string_view key,
                  std::string_view value);

// The leading decimal number of a stored text (optional blanks and sign, then digits), held at
// the limits of the type when it is longer; 0 for a text without one.
long long SettingNumber(std::string_view text);

// What the window's option controls show, saved when the window closes.
struct WindowOptions {
  std::string format;         // the selected format entry, e.g. "MPG2"
  std::string size;           // the selected size entry, e.g. "1280x720"
  std::string fps;            // the selected frame rate entry, e.g. "25"
  std::string audio_bitrate;  // the selected audio bit rate entry in kbit/s, e.g. "256"
  std::string video_bitrate;  // the video bit rate box in kbit/s, e.g. "9000"
  std::string aspect;         // the selected aspect entry, "4/3" or "16/9"
  bool preview = false;       // "Preview during conversion" is checked
  // "Save here:" rather than "Save beside each recording"; with nothing stored, results go to
  // a folder of their own, never onto a camcorder's card unless asked.
  bool save_into_folder = true;
  // The selected entry of kDeinterlaceList, e.g. "Automatic".
  std::string deinterlace{kDeinterlaceList[0]};
  std::string quality{};  // the Quality box, e.g. "23"; empty: the format's usual
  // Seconds at most between key pictures, as the last preset picked set it, e.g. "2"; empty:
  // the encoder's usual.
  std::string key_interval{};
  std::string speed{kSpeedList[kDefaultSpeed]};  // the selected entry of kSpeedList
  bool name_by_shot_time = false;                // "Name by shot time"
  bool folder_per_day = false;                   // "A folder per day"
  bool xmp_sidecar = false;                      // "XMP sidecar"
};

// Writes the fifteen option keys of "output", each text cut to its first 19 characters, in the
// order fps, videobitrate, audiobitrate, aspect, size, format, preview, savemode, deinterlace,
// quality, keyinterval, speed, naming (1 by shot time), dayfolders, sidecar.
// "deinterlace" is a number that versions with a "Deinterlace" tick box read as ticked (not 0)
// or clear (0): 1 for "Automatic", 2 for "Always deinterlace", 0 for "Keep interlaced". The
// output folder is not among them: it is written when it is picked.
void SaveSettings(const SettingsFile& file, const WindowOptions& options);

// What the window restores at start.
struct StoredSettings {
  // Empty when none is stored or it no longer exists: the window then shows the system's
  // video folder, for this run only.
  std::filesystem::path output_folder;
  // The list texts as stored, for the window to match against its lists (an empty text
  // matches nothing); the video bit rate is "9000" when the stored text has no number but 0.
  // The deinterlacing entry is read back from its number: "Automatic" when none is stored or
  // the number is another than 0 or 2, as a tick box from an older version means.
  WindowOptions options;
};

StoredSettings ReadStoredSettings(const SettingsFile& file);

// Kept at once when the user picks a folder with "...".
void SaveOutputFolder(const SettingsFile& file, const std::filesystem::path& folder);
