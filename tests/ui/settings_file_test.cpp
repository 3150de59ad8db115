/*
 * Tests the INI-style settings file used by the window, from single-key reads and writes through
 * to whole option sets and where the user's file lives. ReadSetting and WriteSetting look up a
 * section and key without regard to case or surrounding blanks and change only the line they
 * touch, keeping comments, order and line breaks. ReadStoredSettings turns the keys into
 * WindowOptions with defaults and range rules, and SaveSettings writes the option keys back in a
 * fixed order. A SettingsFile marked write_behind stores on another thread until
 * FinishStoringBehind, while reads see its writes at once. UserSettingsFile picks the path from
 * XDG_CONFIG_HOME or HOME and takes over a config.ini in the working folder once.
 */
#include "ui/settings_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/media_probe.h"
#include "ui/settings_writer.h"

namespace {

class SettingsFileTest : public ::testing::Test {
 protected:
  // Binary mode keeps "\r\n" as written, so the tests on Windows line breaks see the bytes on disk
  // exactly.
  void Write(const std::string& text) { std::ofstream(file.path, std::ios::binary) << text; }

  std::string Text() const {
    std::ifstream in(file.path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // What the window would restore from a file holding just this one key.
  StoredSettings StoredWith(const char* section, const char* key, const std::string& value) {
    // Removing the file first means every call starts from a file holding only this key, with
    // defaults for all the rest.
    std::filesystem::remove(file.path);
    WriteSetting(file, section, key, value);
    return ReadStoredSettings(file);
  }

  // scratch is declared before file because members are built in declaration order and file's path
  // is taken from scratch.
  ScratchDir scratch;
  SettingsFile file{scratch / "config.ini"};
};

TEST_F(SettingsFileTest, LookupIgnoresCaseAndBlanksAroundNamesAndValues) {
  // The text has a bracketed section name with blanks, a padded key and value, a value holding
  // '=', a line without '=' and a key standing before any section.
  Write(
      "; kept by hand\n"
      "stray=before any section\n"
      "[ Output ]\n"
      "  FPS  =  29.97  \n"
      "path=/videos/a=b\n"
      "novalue\n"
      "\n"
      "[general]\n"
      "FirstLaunch=1\n");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Only the first '=' splits a line, so path reads "/videos/a=b"; a line without '=' or a key
  // under another section reads as empty.
  for (const Case& lookup : {
           Case{"output", "fps", "29.97"},
           Case{"OUTPUT", "Fps", "29.97"},
           Case{"output", "path", "/videos/a=b"},
           Case{"output", "novalue", ""},
           Case{"output", "firstlaunch", ""},
           Case{"general", "firstlaunch", "1"},
           Case{"output", "stray", ""},
           Case{"nosuch", "fps", ""},
       }) {
    EXPECT_EQ(ReadSetting(file, lookup.section, lookup.key), lookup.value)
        << lookup.section << "/" << lookup.key;
  }
}

TEST_F(SettingsFileTest, AMissingFileReadsEmptyAndTheFirstWriteCreatesIt) {
  EXPECT_EQ(ReadSetting(file, "output", "fps"), "");
  EXPECT_EQ(ReadStoredSettings(file).options.format, "");
  WriteSetting(file, "general", "firstlaunch", "1");
  EXPECT_EQ(Text(), "[general]\nfirstlaunch=1\n");
}

// The missing folder is not created, and reading from the same path still gives empty.
TEST_F(SettingsFileTest, AWriteThatCannotBeDoneIsIgnored) {
  const SettingsFile nowhere{scratch / "gone" / "config.ini"};
  WriteSetting(nowhere, "general", "firstlaunch", "1");
  EXPECT_FALSE(std::filesystem::exists(nowhere.path.parent_path()));
  EXPECT_EQ(ReadSetting(nowhere, "general", "firstlaunch"), "");
}

// The window's file is replaced on a thread of its own: reads see each write at once, the file
// holds every write once they are finished, whole and with its own permissions, and a file
// that cannot be replaced keeps its content.
TEST_F(SettingsFileTest, WritesLeftBehindAreReadAtOnceAndReachTheFileWhole) {
  // The owner-only permissions let the test check that replacing the file keeps them.
  Write("; the user's own note\n[output]\nformat=Flv\n");
  std::filesystem::permissions(
      file.path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The copy shares the path but queues its writes; each read right after a write must already see
  // the new value.
  SettingsFile behind = file;
  behind.write_behind = true;
  for (int round = 0; round < 20; ++round) {
    WriteSetting(behind, "output", "format", "MP4 " + std::to_string(round));
    EXPECT_EQ(ReadSetting(behind, "output", "format"), "MP4 " + std::to_string(round));
  }
  WriteSetting(behind, "window", "width", "900");
  // After FinishStoringBehind the file holds only the last format and the new section, with the
  // user's comment line kept.
  FinishStoringBehind();
  EXPECT_EQ(Text(), "; the user's own note\n[output]\nformat=MP4 19\n[window]\nwidth=900\n");
  EXPECT_EQ(std::filesystem::status(file.path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The scratch folder holds exactly one entry, config.ini itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left beside it";
}

TEST_F(SettingsFileTest, AWriteReplacesTheValueInPlaceAndLeavesEveryOtherLineAsItWas) {
  const std::string before_key =
      "; kept by hand\n"
      "[Output]\n"
      "format = MPG2\n";
  const std::string after_key =
      "\n"
      "  size=1280x720  \n"
      "[general]\n"
      "fps=30\n";
  // The key line "  FPS = 25 ; ntsc later" becomes "FPS=29.97": the file's own spelling of the key
  // stays, while the blanks and the trailing text go.
  Write(before_key + "  FPS = 25 ; ntsc later\n" + after_key);
  WriteSetting(file, "output", "fps", "29.97");
  EXPECT_EQ(Text(), before_key + "FPS=29.97\n" + after_key);
  EXPECT_EQ(ReadSetting(file, "output", "fps"), "29.97");
  EXPECT_EQ(ReadSetting(file, "general", "fps"), "30");
}

TEST_F(SettingsFileTest, ATwinKeyIsWrittenWhereItIsRead) {
  // With a key twice in a section, the first one is read, so that is the one replaced; the second
  // keeps 30.
  Write("[output]\nfps=25\nfps=30\n");
  EXPECT_EQ(ReadSetting(file, "output", "fps"), "25");
  WriteSetting(file, "output", "fps", "15");
  EXPECT_EQ(ReadSetting(file, "output", "fps"), "15");
  EXPECT_EQ(Text(), "[output]\nfps=15\nfps=30\n");
}

TEST_F(SettingsFileTest, ANewKeyGoesAtTheEndOfItsSectionAndANewSectionAtTheEndOfTheFile) {
  // The last line has no break, so one is added before anything is appended after it.
  Write(
      "[output]\n"
      "fps=25\n"
      "\n"
      "[general]\n"
      "firstlaunch=1");  // no line break at the end
  // The new key goes after the section's last key and before the blank line, and "OUTPUT" still
  // finds [output].
  WriteSetting(file, "OUTPUT", "size", "1280x720");
  WriteSetting(file, "general", "dealio", "True");
  WriteSetting(file, "extra", "key", "value");
  EXPECT_EQ(Text(),
            "[output]\n"
            "fps=25\n"
            "size=1280x720\n"
            "\n"
            "[general]\n"
            "firstlaunch=1\n"
            "dealio=True\n"
            "[extra]\n"
            "key=value\n");
}

TEST_F(SettingsFileTest, AFileFromWindowsKeepsItsLineBreaks) {
  // CRLF found in the file is used for the replaced line and for the added one.
  Write("[output]\r\nfps=25\r\n");
  EXPECT_EQ(ReadSetting(file, "output", "fps"), "25");
  WriteSetting(file, "output", "fps", "30");
  WriteSetting(file, "output", "size", "1280x720");
  EXPECT_EQ(Text(), "[output]\r\nfps=30\r\nsize=1280x720\r\n");
}

TEST_F(SettingsFileTest, AFolderOfAnyLengthIsReadBackWhole) {
  // Past the 259 characters of an old fixed buffer, and past one file name's 255 bytes.
  std::filesystem::path folder = scratch.path();
  // Three folders of 200 letters each give a path of over 600 characters while no single name
  // exceeds 255 bytes.
  for (char letter : {'a', 'b', 'c'}) folder /= std::string(200, letter);
  std::filesystem::create_directories(folder);
  ASSERT_GT(folder.string().size(), 600u);
  SaveOutputFolder(file, folder);
  EXPECT_EQ(Text(), "[output]\npath=" + folder.string() + "\n");
  EXPECT_EQ(ReadSetting(file, "output", "path"), folder.string());
  EXPECT_EQ(ReadStoredSettings(file).output_folder, folder);
}

TEST_F(SettingsFileTest, AValueWithALineBreakIsNotWrittenSinceItWouldAddKeysOfItsOwn) {
  Write("[output]\npath=/home/ann/videos\n[general]\nfirstlaunch=1\n");
  const std::string before = Text();
  // A value holding "\n" or "\r" is refused as a whole; the first one would otherwise put a second
  // firstlaunch=0 line into [general].
  for (const char* folder : {"/home/ann/x\n[general]\nfirstlaunch=0", "/home/ann/x\r"}) {
    SaveOutputFolder(file, folder);
    EXPECT_EQ(Text(), before);
  }
}

TEST_F(SettingsFileTest, ANumberIsTheLeadingDecimalNumberOfTheText) {
  struct Case {
    const char* text;
    long long number;
  };
  // Leading blanks and a sign are taken, digits are read until the first other character, text
  // without digits gives 0, and numbers out of range stop at LLONG_MAX or LLONG_MIN.
  for (const Case& reading : {
           Case{"", 0},
           Case{"abc", 0},
           Case{"yes", 0},
           Case{"-", 0},
           Case{"0", 0},
           Case{"2", 2},
           Case{"  -3", -3},
           Case{"+7", 7},
           Case{"12abc", 12},
           Case{"1 2", 1},
           Case{"99999999999999999999999", LLONG_MAX},
           Case{"-99999999999999999999999", LLONG_MIN},
       }) {
    EXPECT_EQ(SettingNumber(reading.text), reading.number) << '"' << reading.text << '"';
  }
}

// With no file at all, the defaults below are read and the file is still not created.
TEST_F(SettingsFileTest, AFirstRunReadsTheDefaultsAndWritesNothing) {
  const StoredSettings stored = ReadStoredSettings(file);
  EXPECT_EQ(stored.output_folder, "");
  // Into a folder of their own, never onto the card the recordings came from.
  EXPECT_TRUE(stored.options.save_into_folder);
  EXPECT_EQ(stored.options.speed, "Balanced");
  EXPECT_FALSE(stored.options.name_by_shot_time);
  EXPECT_FALSE(stored.options.folder_per_day);
  EXPECT_FALSE(stored.options.xmp_sidecar);
  EXPECT_EQ(stored.options.format + stored.options.size + stored.options.fps +
                stored.options.audio_bitrate + stored.options.aspect,
            "");
  EXPECT_EQ(stored.options.video_bitrate, "9000");
  EXPECT_FALSE(stored.options.preview);
  EXPECT_FALSE(std::filesystem::exists(file.path));
}

TEST_F(SettingsFileTest, SwitchesAreOnForAnyNumberButZero) {
  struct Case {
    const char* stored;
    bool on;
  };
  // A switch is on when SettingNumber gives anything but 0, so " -1" is on and "yes" is off; only
  // savemode treats an empty value as on.
  for (const Case& value : {Case{"1", true}, Case{"2", true}, Case{" -1", true}, Case{"0", false},
                            Case{"abc", false}, Case{"yes", false}, Case{"", false}}) {
    // An empty save mode is none stored: a folder of their own.
    EXPECT_EQ(StoredWith("output", "savemode", value.stored).options.save_into_folder,
              value.on || std::string_view(value.stored).empty())
        << "savemode " << value.stored;
    EXPECT_EQ(StoredWith("output", "preview", value.stored).options.preview, value.on)
        << "preview " << value.stored;
    EXPECT_EQ(StoredWith("output", "naming", value.stored).options.name_by_shot_time, value.on)
        << "naming " << value.stored;
    EXPECT_EQ(StoredWith("output", "dayfolders", value.stored).options.folder_per_day, value.on)
        << "dayfolders " << value.stored;
    EXPECT_EQ(StoredWith("output", "sidecar", value.stored).options.xmp_sidecar, value.on)
        << "sidecar " << value.stored;
  }
}

TEST_F(SettingsFileTest, AVideoBitRateWithoutANumberButZeroReads9000) {
  struct Case {
    const char* stored;
    const char* shown;
  };
  // The text is kept as written when its leading number is nonzero, so "750x" stays "750x"; "000"
  // and text without digits read 0 and become 9000.
  for (const Case& value : {Case{"0", "9000"}, Case{"abc", "9000"}, Case{"", "9000"},
                            Case{"000", "9000"}, Case{"12000", "12000"}, Case{"750x", "750x"}}) {
    EXPECT_EQ(StoredWith("output", "videobitrate", value.stored).options.video_bitrate, value.shown)
        << value.stored;
  }
}

TEST_F(SettingsFileTest, AKeyIntervalIsReadOnlyWithinThePresetsRange) {
  // 2 and 10 are kept as written, while 0, -2, 11, text and empty all read as empty.
  for (const auto& [stored, read] :
       {std::pair{"2", "2"}, std::pair{"10", "10"}, std::pair{"0", ""}, std::pair{"-2", ""},
        std::pair{"11", ""}, std::pair{"abc", ""}, std::pair{"", ""}}) {
    EXPECT_EQ(StoredWith("output", "keyinterval", stored).options.key_interval, read) << stored;
  }
}

TEST_F(SettingsFileTest, SavingWritesTheFifteenOptionKeysInOrderAndLeavesThePathAlone) {
  // The braces fill format, size, fps, audio and video bit rate, aspect, preview and
  // save-into-folder in that order, as the saved lines show.
  WindowOptions options{"WMV", "720x576", "29.97", "192", "6000", "4/3", true, true};
  options.deinterlace = "Keep interlaced";
  options.quality = "20";
  options.key_interval = "2";
  options.speed = "Small file";
  options.name_by_shot_time = true;
  options.xmp_sidecar = true;
  SaveSettings(file, options);
  // The keys follow their own fixed order rather than the order of the fields; booleans are
  // written as 1 or 0, and "Keep interlaced" is written as 0.
  const std::string saved =
      "fps=29.97\n"
      "videobitrate=6000\n"
      "audiobitrate=192\n"
      "aspect=4/3\n"
      "size=720x576\n"
      "format=WMV\n"
      "preview=1\n"
      "savemode=1\n"
      "deinterlace=0\n"
      "quality=20\n"
      "keyinterval=2\n"
      "speed=Small file\n"
      "naming=1\n"
      "dayfolders=0\n"
      "sidecar=1\n";
  EXPECT_EQ(Text(), "[output]\n" + saved);

  // A folder picked in an earlier run stays, and a second save replaces the values in place.
  // Keys no version reads any more (an older one kept its first start under [general]) stay
  // as they were.
  Write("[general]\nfirstlaunch=1\ndealio=True\n[output]\npath=/home/ann/videos\n");
  // A save with default options followed by the real one has to leave the same text as a single
  // save, since each key is replaced where it stands.
  SaveSettings(file, {});
  SaveSettings(file, options);
  EXPECT_EQ(Text(),
            "[general]\nfirstlaunch=1\ndealio=True\n[output]\npath=/home/ann/videos\n" + saved);
}

TEST_F(SettingsFileTest, SavedOptionsAreRestoredAsTheyWere) {
  std::filesystem::create_directory(scratch / "videos");
  // The folder exists, so it is restored when the file is read back.
  SaveOutputFolder(file, scratch / "videos");
  WindowOptions saved{"FLV", "352x288", "25", "96", "600", "16/9", true, true};
  saved.deinterlace = "Always deinterlace";
  saved.quality = "31";
  saved.key_interval = "2";
  saved.speed = "Fastest";
  saved.folder_per_day = true;
  SaveSettings(file, saved);
  const StoredSettings stored = ReadStoredSettings(file);
  EXPECT_EQ(stored.output_folder, scratch / "videos");
  const WindowOptions& options = stored.options;
  EXPECT_EQ(options.format, saved.format);
  EXPECT_EQ(options.size, saved.size);
  EXPECT_EQ(options.fps, saved.fps);
  EXPECT_EQ(options.audio_bitrate, saved.audio_bitrate);
  EXPECT_EQ(options.video_bitrate, saved.video_bitrate);
  EXPECT_EQ(options.aspect, saved.aspect);
  EXPECT_TRUE(options.preview);
  EXPECT_TRUE(options.save_into_folder);
  EXPECT_EQ(options.deinterlace, saved.deinterlace);
  EXPECT_EQ(options.quality, saved.quality);
  EXPECT_EQ(options.key_interval, saved.key_interval);
  EXPECT_EQ(options.speed, saved.speed);
  // name_by_shot_time and xmp_sidecar were never set on saved, so they come back false.
  EXPECT_FALSE(options.name_by_shot_time);
  EXPECT_TRUE(options.folder_per_day);
  EXPECT_FALSE(options.xmp_sidecar);
}

// "deinterlace" was a tick box's 1 or 0, and a version with the box reads any number but 0 as
// ticked: each choice is kept as a number that such a version understands as near as it can,
// and what it wrote is read as it meant it.
TEST_F(SettingsFileTest, TheDeinterlaceChoiceIsANumberThatOlderVersionsRead) {
  // Each choice has its own number, and the "!= 0" check shows whether a reader that treats any
  // nonzero number as ticked sees the box ticked.
  struct Case {
    const char* choice;
    const char* stored;
    bool ticked_for_older;
  };
  for (const Case& test : {Case{"Automatic", "1", true}, Case{"Always deinterlace", "2", true},
                           Case{"Keep interlaced", "0", false}}) {
    SCOPED_TRACE(test.choice);
    WindowOptions options;
    options.deinterlace = test.choice;
    SaveSettings(file, options);
    const std::string stored = ReadSetting(file, "output", "deinterlace");
    EXPECT_EQ(stored, test.stored);
    EXPECT_EQ(SettingNumber(stored) != 0, test.ticked_for_older);
    EXPECT_EQ(ReadStoredSettings(file).options.deinterlace, test.choice);
  }
  // Empty, 1 or any other nonzero number except 2 reads as Automatic; 2 is Always deinterlace;
  // anything SettingNumber reads as 0, like " 0 " or "off", is Keep interlaced.
  for (const auto& [written, choice] :
       {std::pair{"", "Automatic"}, std::pair{"1", "Automatic"}, std::pair{"0", "Keep interlaced"},
        std::pair{" 0 ", "Keep interlaced"}, std::pair{"off", "Keep interlaced"},
        std::pair{"2", "Always deinterlace"}, std::pair{"-1", "Automatic"},
        std::pair{"12", "Automatic"}}) {
    SCOPED_TRACE(written);
    WriteSetting(file, "output", "deinterlace", written);
    EXPECT_EQ(ReadStoredSettings(file).options.deinterlace, choice);
  }
}

TEST_F(SettingsFileTest, OptionTextsAreSavedCutTo19Characters) {
  WindowOptions options;
  // Both texts are cut to their first 19 characters when saved: the 23 digits keep
  // "1234567890123456789".
  options.video_bitrate = "12345678901234567890123";
  options.format = "A format name longer than any";
  SaveSettings(file, options);
  EXPECT_EQ(ReadSetting(file, "output", "videobitrate"), "1234567890123456789");
  EXPECT_EQ(ReadSetting(file, "output", "format"), "A format name longe");
}

TEST_F(SettingsFileTest, AFolderThatNoLongerExistsIsNotRestoredButStaysInTheFile) {
  const std::filesystem::path gone = scratch / "gone";
  // The saved folder does not exist, so output_folder comes back empty while the path line stays
  // in the file.
  SaveOutputFolder(file, gone);
  EXPECT_EQ(ReadStoredSettings(file).output_folder, "");
  EXPECT_EQ(ReadSetting(file, "output", "path"), gone.string());
}

TEST_F(SettingsFileTest, TheFileStaysWhereItWasWhenTheWorkingDirectoryChanges) {
  std::filesystem::create_directory(scratch / "program");
  std::filesystem::create_directory(scratch / "clips");
  const std::filesystem::path working = std::filesystem::current_path();
  std::filesystem::current_path(scratch / "program");
  // The path is fixed when the file is made, so changing the working folder afterwards does not
  // move it.
  const SettingsFile settings = SettingsFileInWorkingDirectory();
  std::filesystem::current_path(scratch / "clips");
  SaveOutputFolder(settings, scratch / "videos");
  const std::string folder_read = ReadSetting(settings, "output", "path");
  // The working folder is restored before the checks so a failing check does not leave later tests
  // running inside scratch.
  std::filesystem::current_path(working);

  EXPECT_EQ(folder_read, (scratch / "videos").string());
  EXPECT_TRUE(std::filesystem::exists(scratch / "program" / "config.ini"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "clips" / "config.ini"));
}

// The user's settings file, found through the environment as a desktop session sets it.
class UserSettingsFileTest : public ::testing::Test {
 protected:
  // HOME points into scratch and XDG_CONFIG_HOME is cleared, so each test starts from the HOME
  // fallback; the working folder is a name with a blank in it.
  UserSettingsFileTest() : working_(std::filesystem::current_path()) {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(started_in());
    setenv("HOME", home().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::current_path(started_in());
  }
  // The working folder is restored here because the constructor changed it for the whole process.
  ~UserSettingsFileTest() override { std::filesystem::current_path(working_); }

  std::filesystem::path home() const { return scratch / "home"; }
  std::filesystem::path started_in() const { return scratch / "started in"; }

  static void Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  ScratchDir scratch;

 private:
  std::filesystem::path working_;
};

TEST_F(UserSettingsFileTest, LivesUnderXdgConfigHomeInAFolderOfItsOwn) {
  const std::filesystem::path config_home = scratch / "config";
  setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
  // The call itself creates the folder that holds the file.
  const SettingsFile file = UserSettingsFile();
  EXPECT_EQ(file.path, config_home / "tovalin" / "config.ini");
  EXPECT_TRUE(std::filesystem::is_directory(config_home / "tovalin"));

  WindowOptions options;
  options.format = "Mp4";
  options.preview = true;
  SaveSettings(file, options);
  SaveOutputFolder(file, "/home/ann/videos");
  // Options left empty are written as empty values, while deinterlace, speed and savemode carry
  // their defaults: 1, Balanced and 1.
  EXPECT_EQ(Read(file.path),
            "[output]\nfps=\nvideobitrate=\naudiobitrate=\naspect=\nsize=\nformat=Mp4\n"
            "preview=1\nsavemode=1\ndeinterlace=1\nquality=\nkeyinterval=\n"
            "speed=Balanced\nnaming=0\ndayfolders=0\nsidecar=0\npath=/home/ann/videos\n");
  EXPECT_FALSE(std::filesystem::exists(started_in() / "config.ini"));
}

TEST_F(UserSettingsFileTest, WithoutXdgConfigHomeOrWithARelativeOneItIsUnderDotConfig) {
  const std::filesystem::path expected = home() / ".config" / "tovalin" / "config.ini";
  EXPECT_EQ(UserSettingsFile().path, expected);
  // An empty or relative XDG_CONFIG_HOME is ignored, and no relative folder is made under the
  // working folder.
  setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(UserSettingsFile().path, expected);
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(UserSettingsFile().path, expected);
  EXPECT_FALSE(std::filesystem::exists(started_in() / "relative"));
}

TEST_F(UserSettingsFileTest, AConfigIniInTheWorkingFolderIsTakenOverOnceAndLeftInPlace) {
  const std::string old_text = "[output]\r\nformat=Wmv\r\npath=/home/ann/old\r\n";
  // The CRLF text in the working folder's config.ini is what the user's file starts from.
  Write(started_in() / "config.ini", old_text);
  const SettingsFile file = UserSettingsFile();
  EXPECT_EQ(ReadStoredSettings(file).options.format, "Wmv");
  EXPECT_EQ(ReadSetting(file, "output", "path"), "/home/ann/old");

  // After the takeover the user's file is the one written and read; later changes to the working
  // folder's copy are not taken over again, and that copy is never changed.
  WriteSetting(file, "output", "format", "Flv");
  Write(started_in() / "config.ini", "[output]\nformat=Avi\n");
  EXPECT_EQ(ReadSetting(UserSettingsFile(), "output", "format"), "Flv");
  EXPECT_EQ(Read(started_in() / "config.ini"), "[output]\nformat=Avi\n");
}

TEST_F(UserSettingsFileTest, AWorkingFolderWithoutConfigIniLeavesNoFileBehind) {
  // With nothing to take over, asking for the path creates no file, and reading gives the
  // defaults.
  const SettingsFile file = UserSettingsFile();
  EXPECT_FALSE(std::filesystem::exists(file.path));
  EXPECT_EQ(ReadStoredSettings(file).options.format, "");
}

}  // namespace
