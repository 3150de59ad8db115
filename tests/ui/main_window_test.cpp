// The window as it opens: its controls, menus and status bar, the options restored from the
// settings file, the presets, the output folder, and what it saves when it closes.

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <thread>

#include "batch/option_lists.h"
#include "ui/about_box.h"
#include "ui/addresses.h"
#include "ui/dialog_units.h"
#include "ui/icons.h"
#include "ui/preview_frame.h"
#include "ui/queued_batch_events.h"
#include "window_fixture.h"

namespace {

TEST(DialogUnitsTest, TurnsUnitsIntoPixelsRoundingToTheNearest) {
  struct Case {
    int average_width, average_height;
    int units;
    int x_pixels, y_pixels;
  };
  for (const Case& test : {
           Case{6, 13, 429, 644, 697},  // 643.5 and 697.125
           Case{6, 13, 283, 425, 460},  // 424.5 and 459.875
           Case{6, 13, 1, 2, 2},        // 1.5 and 1.625
           Case{5, 13, 4, 5, 7},        // 5 and 6.5
           Case{7, 16, 0, 0, 0},
           Case{7, 16, 8, 14, 16},
       }) {
    const DialogUnits units{test.average_width, test.average_height};
    EXPECT_EQ(units.X(test.units), test.x_pixels) << test.units;
    EXPECT_EQ(units.Y(test.units), test.y_pixels) << test.units;
  }
  const DialogUnits units{6, 13};
  EXPECT_EQ(units.Rect(263, 6, 159, 102), QRect(395, 10, 239, 166));
}

TEST(DialogUnitsTest, FollowTheFontsAverageLetterAndHeight) {
  QFont small = QApplication::font();
  small.setPointSize(8);
  QFont large = small;
  large.setPointSize(16);
  const DialogUnits small_units = DialogUnitsFor(small);
  const DialogUnits large_units = DialogUnitsFor(large);
  EXPECT_GT(small_units.average_width, 0);
  EXPECT_EQ(small_units.average_height, QFontMetrics(small).height());
  EXPECT_GT(large_units.average_width, small_units.average_width);
  EXPECT_GT(large_units.average_height, small_units.average_height);
}

TEST(OptionListsTest, TheSizeListHoldsEachSizeOnceByWidthThenHeight) {
  EXPECT_EQ(kSizeList.back(), "Same as recording");  // added after the others
  for (size_t position = 1; position + 1 < kSizeList.size(); ++position) {
    const PictureSize before = ParsePictureSize(kSizeList[position - 1]).value_or(PictureSize{});
    const PictureSize here = ParsePictureSize(kSizeList[position]).value_or(PictureSize{});
    ASSERT_GT(here.width, 0) << kSizeList[position];
    EXPECT_LT(std::pair(before.width, before.height), std::pair(here.width, here.height))
        << kSizeList[position];
  }
}

TEST(StoredOptionPositionTest, MatchesAPrefixInAnyCaseFromPositionOneAndWrapsToZero) {
  struct Case {
    std::string_view stored;
    int position;
  };
  for (const Case& test : {
           Case{"1280x720", 25},
           Case{"720x576", 21},
           Case{"704x480", 17},
           Case{"1", 1},           // "176x144": position 0 is tried last
           Case{"128x", 0},        // only "128x96" begins so
           Case{"1920X1080", 26},  // any case
           Case{"", 9},            // a missing key matches nothing
           Case{"1280x7201", 9},   // longer than any entry
           Case{"abc", 9},
       }) {
    EXPECT_EQ(StoredOptionPosition(kSizeList, test.stored, 9), test.position) << test.stored;
  }
  EXPECT_EQ(StoredOptionPosition(kFormatList, "a", kDefaultFormat), 0);     // "Avi", found last
  EXPECT_EQ(StoredOptionPosition(kFormatList, "m", kDefaultFormat), 2);     // "MP4" before "MPG1"
  EXPECT_EQ(StoredOptionPosition(kFormatList, "mp4 ", kDefaultFormat), 3);  // "MP4 H.264"
  EXPECT_EQ(StoredOptionPosition(kFpsList, "2", kDefaultFps), 3);           // "23.976"
  EXPECT_EQ(StoredOptionPosition(kFpsList, "Same as recording", kDefaultFps), 0);
  // config.ini keeps 19 characters of a text.
  EXPECT_EQ(StoredOptionPosition(kFpsList, "Smooth motion (50/6", kDefaultFps), 1);
}

TEST(IconsTest, TheBadgeIsGreenWithWhiteLettersAtEverySize) {
  for (int size : {16, 32, 48}) {
    SCOPED_TRACE(size);
    const QImage icon = PaintAppIcon(size);
    ASSERT_EQ(icon.size(), QSize(size, size));
    const auto at = [&](double x, double y) {  // on the badge's grid of 48
      return QColor::fromRgba(
          icon.pixel(static_cast<int>(x * size / 48), static_cast<int>(y * size / 48)));
    };
    EXPECT_EQ(at(0, 0).alpha(), 0);
    EXPECT_EQ(at(24, 2).alpha(), 0);
    const QColor badge = at(6, 24);
    EXPECT_GT(badge.green(), badge.red() + 60);
    EXPECT_GT(badge.green(), badge.blue() + 60);
    EXPECT_EQ(at(11.5, 18), QColor(Qt::white));  // the H's left bar
    EXPECT_EQ(at(29.5, 24), QColor(Qt::white));  // the D's bar
  }
  for (const QPixmap& mark : {TickImage(), EmptyBoxImage(), GreenSquareImage()}) {
    EXPECT_EQ(mark.size(), QSize(16, 16));
  }
  // The tick is green where the empty box is white.
  const QImage tick = TickImage().toImage();
  const QImage empty = EmptyBoxImage().toImage();
  EXPECT_EQ(QColor(empty.pixel(6, 8)), QColor(Qt::white));
  EXPECT_GT(QColor(tick.pixel(6, 8)).green(), QColor(tick.pixel(6, 8)).red() + 60);
}

using MainWindowTest = WindowTest;

struct ControlCase {
  int id;
  const char* text;
  int x, y, width, height;
};

// Every control with an id, its text once the window is open, and its place in dialog units.
constexpr ControlCase kControls[] = {
    {1003, "&Convert!", 343, 241, 79, 22},
    {2, "Cancel", 263, 241, 76, 22},
    {1000, nullptr, 263, 6, 159, 102},
    {1001, nullptr, 7, 7, 249, 133},
    {1002, nullptr, 265, 120, 157, 10},
    {1004, "Processing: ", 279, 110, 105, 9},
    {1005, "0%", 399, 110, 23, 9},
    {1006, "", 266, 132, 143, 10},
    {1007, "Output directory", 7, 146, 249, 57},
    {1008, "Save in the file's &directory", 15, 158, 214, 10},
    {1009, "Save &here: ", 15, 172, 49, 12},
    {1010, nullptr, 15, 186, 203, 12},
    {1011, "...", 220, 186, 25, 11},
    {1012, "Output Format", 264, 146, 158, 91},
    {3, "&Quit", 7, 241, 70, 22},
    {1014, "F&ormat:", 274, 162, 25, 8},
    {1013, "MPG2", 330, 159, 86, 12},
    {1015, "1280x720", 330, 175, 52, 12},
    {1016, "Si&ze:", 274, 177, 25, 8},
    {1018, "256", 330, 218, 36, 12},
    {1030, "Q&uality:", 369, 221, 28, 8},
    {1029, "", 398, 218, 18, 12},
    {1019, "&Video Bitrate:", 274, 207, 50, 8},
    {1020, "&Audio Bitrate:", 275, 221, 53, 8},
    {1021, "25", 330, 190, 86, 12},
    {1022, "Fp&s:", 274, 191, 25, 8},
    {1023, "9000", 329, 205, 29, 12},
    {1024, "kbit/s", 364, 207, 23, 9},
    {1017, "16/9", 385, 175, 31, 12},
    {1025, "Previe&w during conversion", 17, 220, 103, 10},
    {1028, "Dein&terlace:", 123, 221, 45, 8},
    {1027, "Automatic", 169, 219, 81, 12},
    {1026, "Option", 8, 208, 248, 29},
};

TEST_F(MainWindowTest, OpensAtItsSmallestSizeWithEveryControlInItsPlaceCentred) {
  MainWindow& shown = Open();
  const DialogUnits& units = shown.units();
  EXPECT_EQ(shown.windowTitle(), "Tovalin V1.1");
  EXPECT_EQ(shown.client_area()->size(), units.Size(429, 283));
  EXPECT_EQ(shown.minimumSize(), shown.size());
  EXPECT_EQ(shown.size().height(), shown.menu_bar()->height() + units.Y(283));
  EXPECT_TRUE(shown.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(shown.windowFlags() & Qt::WindowMinimizeButtonHint);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(std::abs(shown.frameGeometry().center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(shown.frameGeometry().center().y() - screen.center().y()), 1);

  for (const ControlCase& expected : kControls) {
    SCOPED_TRACE(expected.id);
    QWidget* widget = shown.Control(expected.id);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(widget->parentWidget(), shown.client_area());
    EXPECT_EQ(widget->geometry(),
              units.Rect(expected.x, expected.y, expected.width, expected.height));
    if (expected.text == nullptr) continue;
    QString text;
    if (auto* combo = qobject_cast<QComboBox*>(widget)) text = combo->currentText();
    if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = edit->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) text = group->title();
    EXPECT_EQ(text, expected.text);
  }
  // Enter typed into a field must not start a batch: no button is the default.
  for (QPushButton* button : shown.findChildren<QPushButton*>()) {
    EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
    EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
  }
  EXPECT_FALSE(Enabled(control::kCancel));
  EXPECT_TRUE(Get<QLineEdit>(control::kOutputFolder)->isReadOnly());
  EXPECT_EQ(Get<QProgressBar>(control::kProgressBar)->minimum(), 0);
  EXPECT_EQ(Get<QProgressBar>(control::kProgressBar)->maximum(), 100);
  EXPECT_EQ(Get<QProgressBar>(control::kProgressBar)->value(), 0);
}

TEST_F(MainWindowTest, TheListTakesTheRoomOfALargerWindowAndTheSizeIsKept) {
  MainWindow& shown = Open();
  const QSize smallest = shown.size();
  const QRect list = shown.Control(control::kFileList)->geometry();
  const QRect convert = shown.Control(control::kConvert)->geometry();
  const QRect preview = shown.preview_frame()->geometry();
  shown.resize(smallest + QSize(200, 100));
  EXPECT_EQ(shown.Control(control::kFileList)->geometry(), list.adjusted(0, 0, 200, 100));
  EXPECT_EQ(shown.Control(control::kConvert)->geometry(), convert.translated(200, 100));
  EXPECT_EQ(shown.preview_frame()->geometry(), preview.translated(200, 0));
  EXPECT_EQ(shown.status_bar()->geometry().bottom(), shown.client_area()->height() - 1);
  EXPECT_EQ(shown.status_bar()->width(), shown.width());
  window.reset();
  EXPECT_EQ(ReadSetting(settings, "window", "width"), std::to_string(smallest.width() + 200));
  MainWindow& again = Open();
  EXPECT_EQ(again.size(), smallest + QSize(200, 100));
  // A stored size smaller than the controls need gives way to theirs.
  window.reset();
  WriteSetting(settings, "window", "width", "10");
  EXPECT_EQ(Open().size().width(), smallest.width());
}

TEST_F(MainWindowTest, TabGoesThroughTheControlsInTheirOrder) {
  MainWindow& shown = Open();
  // The list, the folder and options below it, the format's column from the top, the buttons.
  const std::vector<int> order{1001, 1008, 1009, 1010, 1011, 1025, 1027, 1013, 1015,
                               1017, 1021, 1023, 1018, 1029, 3,    2,    1003};
  // Disabled controls are passed over by Tab, so compare the focus chain itself.
  std::vector<int> chain;
  QWidget* widget = shown.Control(order.front());
  do {
    if ((widget->focusPolicy() & Qt::TabFocus) && widget->window() == &shown &&
        !widget->objectName().isEmpty()) {
      chain.push_back(widget->objectName().toInt());
    }
    widget = widget->nextInFocusChain();
  } while (widget != shown.Control(order.front()));
  EXPECT_EQ(chain, order);
}

// Every control a person reaches or reads has a name for a screen reader, and every label of
// a control takes the keyboard to it with its Alt shortcut.
TEST_F(MainWindowTest, EveryControlHasAnAccessibleNameAndEachLabelItsShortcut) {
  MainWindow& shown = Open();
  for (QWidget* widget : shown.client_area()->findChildren<QWidget*>()) {
    if (widget->objectName().isEmpty() || widget->parentWidget() != shown.client_area()) continue;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr) << widget->objectName().toStdString();
    EXPECT_FALSE(accessible->text(QAccessible::Name).remove('&').trimmed().isEmpty())
        << widget->objectName().toStdString();
  }
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&List());
  EXPECT_EQ(list->text(QAccessible::Name), "Files to convert");
  for (const auto& [label, buddy] :
       {std::pair{1014, control::kFormat}, std::pair{1016, control::kSize},
        std::pair{1022, control::kFrameRate}, std::pair{1019, control::kVideoBitRate},
        std::pair{1020, control::kAudioBitRate}, std::pair{1028, control::kDeinterlace},
        std::pair{1030, control::kQuality}}) {
    EXPECT_EQ(Get<QLabel>(label)->buddy(), Get(buddy)) << label;
    EXPECT_TRUE(LabelText(label).contains('&')) << label;
  }
}

TEST_F(MainWindowTest, HasItsFourMenusAndAStatusBarInThreeParts) {
  MainWindow& shown = Open();
  QStringList menus;
  for (QAction* menu : shown.menu_bar()->actions()) {
    QStringList items;
    for (QAction* item : menu->menu()->actions()) {
      items << (item->isSeparator() ? "-" : item->text() + "=" + item->objectName());
    }
    menus << menu->text() + ": " + items.join(", ");
  }
  EXPECT_EQ(menus,
            QStringList({
                "&File: &Add MTS/M2TS file...=32771, Add &Folder...=32772, "
                "Copy Car&d...=32800, &Clear List=32774, -, &Quit=105",
                "S&election: Select &All=32775, &Unselect All=32776",
                "&Presets: MPEG2 HD=32777, WMV HD=32778, -, DVD PAL=32786, "
                "DVD NTSC=32787, -, FLV - Low Quality=32779, FLV - Medium Quality=32781, "
                "FLV - High Quality=32780, -, Ipod Format=32782, -, Avi - Low Quality=32783, "
                "Avi - Medium Quality=32784, Avi - High Quality=32785, -, "
                "MP4 H.264 HD=32788, MP4 H.264 Full HD=32789, -, "
                "H.264 for phones and the web=32790, H.265 archive=32791, AV1 archive=32792, -, "
                "H.264 for phones and the web at the recording's size=32793, "
                "H.265 archive at the recording's size=32794, "
                "AV1 archive at the recording's size=32795",
                "&Information: &About=104",
            }));
  for (QAction* menu : shown.menu_bar()->actions()) {
    for (QAction* item : menu->menu()->actions()) EXPECT_TRUE(item->shortcut().isEmpty());
  }

  QStatusBar* status_bar = shown.status_bar();
  ASSERT_NE(status_bar, nullptr);
  EXPECT_TRUE(status_bar->isVisible());
  const int width = shown.client_area()->width();
  EXPECT_EQ(status_bar->geometry().bottom(), shown.client_area()->height() - 1);
  std::vector<int> right_edges;
  for (int part = 0; part < 3; ++part) {
    auto* label = status_bar->findChild<QLabel*>(QStringLiteral("part%1").arg(part));
    ASSERT_NE(label, nullptr);
    right_edges.push_back(label->geometry().right() + 1);
  }
  EXPECT_EQ(right_edges, (std::vector<int>{width - 250, width - 110, width}));
  // It lies below every control.
  EXPECT_GE(status_bar->geometry().top(), shown.Control(control::kConvert)->geometry().bottom());
}

TEST_F(MainWindowTest, FirstStartWithoutSettingsShowsTheDefaultsAndOpensNoPage) {
  Open();
  EXPECT_EQ(Selected(control::kFormat), "MPG2");
  EXPECT_EQ(Selected(control::kSize), "1280x720");
  EXPECT_EQ(Position(control::kSize), 25);
  EXPECT_EQ(Selected(control::kFrameRate), "25");
  EXPECT_EQ(Selected(control::kAudioBitRate), "256");
  EXPECT_EQ(EditText(control::kVideoBitRate), "9000");
  EXPECT_EQ(Selected(control::kAspect), "16/9");
  EXPECT_FALSE(Checked(control::kPreview));
  EXPECT_FALSE(window->status().preview_enabled);
  EXPECT_EQ(Selected(control::kDeinterlace), "Automatic");
  EXPECT_TRUE(Checked(control::kSaveBesideSource));
  EXPECT_FALSE(Checked(control::kSaveHere));
  EXPECT_FALSE(Enabled(control::kBrowse));
  EXPECT_EQ(EditText(control::kOutputFolder), Path(CommonVideoFolder()));

  // Nothing goes to a browser or the network unasked.
  EXPECT_TRUE(opened_pages.empty());
  EXPECT_EQ(ReadSetting(settings, "output", "path"), "");
}

TEST_F(MainWindowTest, NoStartOpensAPageWhateverTheSettingsFileSays) {
  for (const char* general :
       {"", "dealio=True\n", "firstlaunch=0\ndealio=True\n", "firstlaunch=abc\n"}) {
    SCOPED_TRACE(general);
    WriteSettings(std::string("[general]\n") + general);
    Open();
    window.reset();
  }
  EXPECT_TRUE(opened_pages.empty());
}

TEST_F(MainWindowTest, RestoresEachStoredOptionByItsLookup) {
  struct Case {
    const char* stored;  // lines of section "output"
    int id;
    int position;
  };
  for (const Case& test : {
           Case{"format=mpg2", control::kFormat, 5},
           Case{"format=Avi", control::kFormat, 0},
           Case{"format=WMV", control::kFormat, 6},
           Case{"format=mov", control::kFormat, 5},
           Case{"format=MKV AV1", control::kFormat, 10},
           Case{"size=720x576", control::kSize, 21},
           Case{"size=704x480", control::kSize, 17},
           Case{"size=1920x1080", control::kSize, 26},
           Case{"size=9999x9999", control::kSize, 25},
           Case{"fps=29.97", control::kFrameRate, 6},
           Case{"fps=15", control::kFrameRate, 2},
           Case{"fps=", control::kFrameRate, 5},
           Case{"fps=Same as recording", control::kFrameRate, 0},
           Case{"fps=Smooth motion (50/6", control::kFrameRate, 1},
           Case{"audiobitrate=448", control::kAudioBitRate, 12},
           Case{"audiobitrate=32", control::kAudioBitRate, 0},
           Case{"audiobitrate=1", control::kAudioBitRate, 6},  // "112", before "128" and "160"
           Case{"aspect=4/3", control::kAspect, 0},
           Case{"aspect=16:9", control::kAspect, 1},
       }) {
    SCOPED_TRACE(test.stored);
    WriteSettings(std::string("[output]\n") + test.stored + "\n[general]\nfirstlaunch=1\n");
    Open();
    EXPECT_EQ(Position(test.id), test.position);
    window.reset();
  }
}

// config.ini keeps the format's text: the files of every earlier version open with the format
// they were closed with, and the new one comes back as itself.
TEST_F(MainWindowTest, EveryStoredFormatOpensAsItWasClosed) {
  for (const char* format : {"Avi", "FLV", "MP4", "MPG1", "MPG2", "WMV", "MP4 H.264"}) {
    SCOPED_TRACE(format);
    WriteSettings(std::string("[output]\nformat=") + format + "\n[general]\nfirstlaunch=1\n");
    Open();
    EXPECT_EQ(Selected(control::kFormat), format);
    window.reset();
    EXPECT_EQ(ReadSetting(settings, "output", "format"), format);
  }
}

TEST_F(MainWindowTest, RestoresTheNumbersAndSwitchesByTheirLeadingNumber) {
  struct Case {
    const char* stored;
    const char* video_bitrate;
    bool save_here;
    bool preview;
  };
  for (const Case& test : {
           Case{"videobitrate=0", "9000", false, false},
           Case{"videobitrate=abc", "9000", false, false},
           Case{"videobitrate=", "9000", false, false},
           Case{"videobitrate=12000", "12000", false, false},
           Case{"videobitrate=750kbit", "750kbit", false, false},
           Case{"savemode=2", "9000", true, false},
           Case{"savemode=1", "9000", true, false},
           Case{"savemode=abc", "9000", false, false},
           Case{"savemode= -1", "9000", true, false},
           Case{"preview=yes", "9000", false, false},
           Case{"preview=1", "9000", false, true},
           Case{"preview=0", "9000", false, false},
       }) {
    SCOPED_TRACE(test.stored);
    WriteSettings(std::string("[output]\n") + test.stored + "\n[general]\nfirstlaunch=1\n");
    Open();
    EXPECT_EQ(EditText(control::kVideoBitRate), test.video_bitrate);
    EXPECT_EQ(Checked(control::kSaveHere), test.save_here);
    EXPECT_EQ(Checked(control::kSaveBesideSource), !test.save_here);
    EXPECT_EQ(Enabled(control::kBrowse), test.save_here);
    EXPECT_EQ(Checked(control::kPreview), test.preview);
    EXPECT_EQ(window->status().preview_enabled, test.preview);
    window.reset();
  }
}

// "deinterlace" keeps a number, so that a version with a tick box reads the choice as ticked
// (any number but 0) or clear (0), and this one reads what such a version wrote.
TEST_F(MainWindowTest, TheDeinterlaceChoiceIsRestoredFromItsNumberAndOlderTickBoxes) {
  for (const auto& [stored, choice] :
       {std::pair{"fps=25", "Automatic"}, std::pair{"deinterlace=1", "Automatic"},
        std::pair{"deinterlace=0", "Keep interlaced"},
        std::pair{"deinterlace=off", "Keep interlaced"},
        std::pair{"deinterlace=2", "Always deinterlace"},
        std::pair{"deinterlace=7", "Automatic"}}) {
    SCOPED_TRACE(stored);
    WriteSettings(std::string("[output]\n") + stored + "\n[general]\nfirstlaunch=1\n");
    Open();
    EXPECT_EQ(Selected(control::kDeinterlace), choice);
    window.reset();
  }
}

// The window offers kDeinterlaceList's entries; the rows of a batch are converted as the one
// shown says, and it is kept for the next run.
TEST_F(MainWindowTest, EachDeinterlaceChoiceReachesTheRowsAndIsKept) {
  struct Case {
    const char* choice;
    DeinterlaceMode mode;
    const char* stored;
  };
  Open();
  QStringList offered;
  for (int entry = 0; entry < Get<QComboBox>(control::kDeinterlace)->count(); ++entry) {
    offered << Get<QComboBox>(control::kDeinterlace)->itemText(entry);
  }
  EXPECT_EQ(offered, (QStringList{"Automatic", "Always deinterlace", "Keep interlaced"}));
  window.reset();
  for (const Case& test : {Case{"Always deinterlace", DeinterlaceMode::kAlways, "2"},
                           Case{"Keep interlaced", DeinterlaceMode::kKeepInterlaced, "0"},
                           Case{"Automatic", DeinterlaceMode::kAutomatic, "1"}}) {
    SCOPED_TRACE(test.choice);
    Open();
    Get<QComboBox>(control::kDeinterlace)->setCurrentText(test.choice);
    EXPECT_EQ(window->Choices().deinterlace, test.mode);
    window.reset();
    EXPECT_EQ(ReadSetting(settings, "output", "deinterlace"), test.stored);
    Open();
    EXPECT_EQ(Selected(control::kDeinterlace), test.choice);
    window.reset();
  }
}

TEST_F(MainWindowTest, ShowsAStoredFolderThatExistsAndTheVideosFolderInsteadOfOneThatDoesNot) {
  const std::filesystem::path results = scratch / "results";
  std::filesystem::create_directory(results);
  WriteSettings("[output]\npath=" + results.string() + "\n");
  Open();
  EXPECT_EQ(EditText(control::kOutputFolder), Path(results));
  window.reset();

  WriteSettings("[output]\npath=" + (scratch / "gone").string() + "\n");
  Open();
  EXPECT_EQ(EditText(control::kOutputFolder), Path(CommonVideoFolder()));
  window.reset();
  // The stand-in is for this run only.
  EXPECT_EQ(ReadSetting(settings, "output", "path"), (scratch / "gone").string());
}

TEST_F(MainWindowTest, TheVideosFolderIsTheUsersOwnOrElseTheHomeFolder) {
  const std::string home = (scratch / "home").string();
  std::filesystem::create_directories(scratch / "home" / "config");
  const QByteArray old_home = qgetenv("HOME");
  const QByteArray old_config = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", QByteArray::fromStdString(home));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home + "/config"));
  const std::filesystem::path without_videos = CommonVideoFolder();
  std::filesystem::create_directory(scratch / "home" / "Videos");
  const std::filesystem::path with_videos = CommonVideoFolder();
  std::ofstream(home + "/config/user-dirs.dirs") << "XDG_VIDEOS_DIR=\"$HOME/Films\"\n";
  std::filesystem::create_directory(scratch / "home" / "Films");
  const std::filesystem::path named_videos = CommonVideoFolder();
  qputenv("HOME", old_home);
  qputenv("XDG_CONFIG_HOME", old_config);
  if (old_config.isNull()) qunsetenv("XDG_CONFIG_HOME");

  EXPECT_EQ(without_videos, home);
  EXPECT_EQ(with_videos, home + "/Videos");
  EXPECT_EQ(named_videos, home + "/Films");
}

struct PresetCase {
  int command_id;
  const char* format;
  int size;
  const char* aspect;
  const char* fps;
  const char* video_bitrate;
  const char* audio_bitrate;
  const char* quality = "";
  const char* key_interval = "";  // not shown: what the row's choices take
};

TEST_F(MainWindowTest, EachPresetSetsTheSevenOptionsAndNothingElse) {
  WriteSettings("[general]\nfirstlaunch=1\n");
  Open();
  std::filesystem::remove(settings.path);
  Click(control::kSaveHere);
  Get<QCheckBox>(control::kPreview)->setChecked(true);
  const QString folder = EditText(control::kOutputFolder);
  for (const PresetCase& preset : {
           PresetCase{32777, "MPG2", 25, "16/9", "25", "9000", "256"},
           PresetCase{32778, "WMV", 25, "16/9", "25", "9000", "192"},
           PresetCase{32786, "MPG2", 21, "16/9", "25", "6000", "256"},
           PresetCase{32787, "MPG2", 20, "16/9", "29.97", "6000", "256"},
           PresetCase{32779, "FLV", 4, "4/3", "25", "384", "64"},
           PresetCase{32781, "FLV", 6, "16/9", "25", "600", "96"},
           PresetCase{32780, "FLV", 12, "16/9", "25", "750", "128"},
           PresetCase{32782, "MP4", 4, "4/3", "25", "765", "64"},
           PresetCase{32783, "Avi", 6, "16/9", "25", "500", "96"},
           PresetCase{32784, "Avi", 10, "16/9", "25", "765", "128"},
           PresetCase{32785, "Avi", 12, "16/9", "25", "1200", "160"},
           PresetCase{32788, "MP4 H.264", 25, "16/9", "25", "4000", "128", "0"},
           PresetCase{32789, "MP4 H.264", 26, "16/9", "25", "8000", "192", "0"},
           PresetCase{32790, "MP4 H.264", 26, "16/9", "Same as recording", "9000", "128", "", "2"},
           PresetCase{32791, "MP4 H.265", 26, "16/9", "Same as recording", "9000", "192"},
           PresetCase{32792, "MKV AV1", 26, "16/9", "Same as recording", "9000", "128"},
           PresetCase{32793, "MP4 H.264", kSizeOfRecording, "16/9", "Same as recording", "9000",
                      "128", "", "2"},
           PresetCase{32794, "MP4 H.265", kSizeOfRecording, "16/9", "Same as recording", "9000",
                      "192"},
           PresetCase{32795, "MKV AV1", kSizeOfRecording, "16/9", "Same as recording", "9000",
                      "128"},
       }) {
    SCOPED_TRACE(preset.command_id);
    Trigger(preset.command_id);
    EXPECT_EQ(Selected(control::kFormat), preset.format);
    EXPECT_EQ(Position(control::kSize), preset.size);
    EXPECT_EQ(Selected(control::kAspect), preset.aspect);
    EXPECT_EQ(Selected(control::kFrameRate), preset.fps);
    EXPECT_EQ(EditText(control::kVideoBitRate), preset.video_bitrate);
    EXPECT_EQ(Selected(control::kAudioBitRate), preset.audio_bitrate);
    EXPECT_EQ(EditText(control::kQuality), preset.quality);
    EXPECT_EQ(EditText(control::kKeyInterval), preset.key_interval);
  }
  EXPECT_EQ(Selected(control::kSize), "Same as recording");
  EXPECT_TRUE(Checked(control::kSaveHere));
  EXPECT_TRUE(Checked(control::kPreview));
  EXPECT_EQ(EditText(control::kOutputFolder), folder);
  EXPECT_FALSE(std::filesystem::exists(settings.path));
}

// The web's key picture every 2 s belongs to its preset: another format picked by hand, or
// another preset, gives the encoder's usual stretch again. The next run starts with it too.
TEST_F(MainWindowTest, AStreamingPresetsKeyIntervalLastsUntilAnotherFormatIsPicked) {
  Open();
  Trigger(32793);
  EXPECT_EQ(EditText(control::kKeyInterval), "2");
  EXPECT_TRUE(Get(control::kKeyInterval)->isHidden());
  // Other boxes leave it as it is.
  Get<QLineEdit>(control::kQuality)->setText("20");
  Get<QComboBox>(control::kSize)->setCurrentText("640x480");
  EXPECT_EQ(window->Choices().key_interval, 2);
  QComboBox* format = Get<QComboBox>(control::kFormat);
  format->setFocus();
  QTest::keyClick(format, Qt::Key_Down);
  EXPECT_EQ(EditText(control::kKeyInterval), "");
  Trigger(32790);
  EXPECT_EQ(EditText(control::kKeyInterval), "2");
  Trigger(32791);
  EXPECT_EQ(EditText(control::kKeyInterval), "");
  Trigger(32790);
  ASSERT_TRUE(window->close());
  Open();
  EXPECT_EQ(EditText(control::kKeyInterval), "2");
}

// The original formats copy the camera's picture: no size, rate, bit rate, aspect or
// deinterlacing applies. Only H.264, H.265 and AV1 have a quality.
TEST_F(MainWindowTest, TheBoxesAFormatDoesNotUseAreGreyedOut) {
  Open();
  const std::vector<int> picture_boxes{control::kSize, control::kFrameRate, control::kVideoBitRate,
                                       control::kAspect, control::kDeinterlace};
  struct Case {
    const char* format;
    bool encodes;
    bool has_quality;
  };
  for (const Case& test : {Case{"MKV (original)", false, false}, Case{"MP4 H.265", true, true},
                           Case{"MP4 (original)", false, false}, Case{"Avi", true, false},
                           Case{"MKV AV1", true, true}, Case{"MP4 H.264", true, true}}) {
    SCOPED_TRACE(test.format);
    auto* format = Get<QComboBox>(control::kFormat);
    format->setCurrentIndex(format->findText(test.format));
    for (int id : picture_boxes) EXPECT_EQ(Enabled(id), test.encodes) << id;
    EXPECT_EQ(Enabled(control::kQuality), test.has_quality);
  }
}

TEST_F(MainWindowTest, TheSaveModeRadiosSwitchTheBrowseButtonAndKeepTheFolderShown) {
  Open();
  const QString folder = EditText(control::kOutputFolder);
  Click(control::kSaveHere);
  EXPECT_TRUE(Enabled(control::kBrowse));
  EXPECT_FALSE(Checked(control::kSaveBesideSource));
  Click(control::kSaveBesideSource);
  EXPECT_FALSE(Enabled(control::kBrowse));
  EXPECT_TRUE(Checked(control::kSaveBesideSource));
  EXPECT_EQ(EditText(control::kOutputFolder), folder);
  EXPECT_EQ(folder_pickers, 0);
}

TEST_F(MainWindowTest, APickedFolderIsShownAndKeptAtOnceAndACancelledPickChangesNothing) {
  Open();
  Click(control::kSaveHere);
  const QString before = EditText(control::kOutputFolder);
  folder_to_choose.clear();
  Click(control::kBrowse);
  EXPECT_EQ(folder_pickers, 1);
  EXPECT_EQ(EditText(control::kOutputFolder), before);
  EXPECT_EQ(ReadSetting(settings, "output", "path"), "");

  const std::filesystem::path results = scratch / "my results";
  std::filesystem::create_directory(results);
  folder_to_choose = Path(results);
  Click(control::kBrowse);
  EXPECT_EQ(folder_pickers, 2);
  EXPECT_EQ(EditText(control::kOutputFolder), Path(results));
  EXPECT_EQ(ReadSetting(settings, "output", "path"), results.string());
  // The radios are left as they were.
  EXPECT_TRUE(Checked(control::kSaveHere));
  // The picker opens where the results go now, not where it was last left.
  Click(control::kBrowse);
  EXPECT_EQ(folder_start, Path(results));
}

TEST_F(MainWindowTest, ClosingSavesTheOptionsAsTheControlsShowThem) {
  Open();
  Trigger(32784);  // "Avi - Medium Quality"
  Get<QComboBox>(control::kFrameRate)->setCurrentIndex(1);
  Get<QLineEdit>(control::kVideoBitRate)->setText("1234567890123456789012345");
  Click(control::kPreview);
  Get<QComboBox>(control::kDeinterlace)->setCurrentIndex(2);
  Click(control::kSaveHere);
  EXPECT_TRUE(window->close());
  // The window's own section follows, with sizes in pixels that depend on the fonts.
  const std::string text = SettingsText();
  EXPECT_EQ(text.substr(0, text.find("[window]\n")),
            "[output]\n"
            "fps=Smooth motion (50/6\n"
            "videobitrate=1234567890123456789\n"
            "audiobitrate=128\n"
            "aspect=16/9\n"
            "size=480x272\n"
            "format=Avi\n"
            "preview=1\n"
            "savemode=1\n"
            "deinterlace=0\n"
            "quality=\n"
            "keyinterval=\n");
  EXPECT_NE(text.find("[window]\ncolumns="), std::string::npos) << text;
  // Once only: going away afterwards writes nothing more.
  std::filesystem::remove(settings.path);
  window.reset();
  EXPECT_FALSE(std::filesystem::exists(settings.path));
}

TEST_F(MainWindowTest, QuitAndTheMenusQuitCloseTheWindowAndSave) {
  for (int command_id : {command::kQuit, command::kMenuQuit}) {
    SCOPED_TRACE(command_id);
    std::filesystem::remove(settings.path);
    Open();
    window->RunCommand(command_id);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ReadSetting(settings, "output", "format"), "MPG2");
    EXPECT_EQ(ReadSetting(settings, "output", "savemode"), "0");
    window.reset();
  }
}

TEST_F(MainWindowTest, ThePreviewBoxSwitchesThePreviewAtOnce) {
  Open();
  Click(control::kPreview);
  EXPECT_TRUE(window->status().preview_enabled);
  Click(control::kPreview);
  EXPECT_FALSE(window->status().preview_enabled);
}

// Esc is the Cancel command: with no batch to cancel it neither asks nor closes the window.
TEST_F(MainWindowTest, EscIsTheCancelCommandAndLeavesTheWindowOpen) {
  Open();
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(cancel_questions, 0);
  EXPECT_FALSE(window->IsStopping());
}

TEST_F(MainWindowTest, TheAboutBoxNamesTheProgramItsVersionLicenceAndSiteAndClosesWithOk) {
  Open();
  QString title, name, licence, address;
  bool shown = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<AboutBox*>(QApplication::activeModalWidget());
    if (!box) return;
    shown = true;
    title = box->windowTitle();
    name = box->findChild<QLabel*>("name")->text();
    licence = box->findChild<QLabel*>("licence")->text();
    address = box->findChild<QLabel*>("address")->text();
    QTest::mouseClick(box->findChild<QPushButton*>("1"), Qt::LeftButton);
  });
  Trigger(command::kAbout);
  ASSERT_TRUE(shown);
  EXPECT_EQ(title, "About Tovalin");
  EXPECT_EQ(name, "Tovalin " TOVALIN_VERSION);
  EXPECT_TRUE(licence.contains("licence")) << licence.toStdString();
  EXPECT_EQ(address, "tovalin.example");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(opened_pages.empty());
}

// The batch's thread tells the window through events posted to the window's thread: each
// arrives there, in order, and the batch's thread never waits for the window to take it.
TEST(QueuedBatchEventsTest, EventsFromAnotherThreadArriveInOrderOnTheReceiversThread) {
  struct Heard : BatchEvents {
    void RowStarted(const RowOutcome& row) override { Note("started " + row.title); }
    void RowPhase(int row_id, const std::string& phase) override {
      Note(std::to_string(row_id) + " " + phase);
    }
    void RowProgressed(int row_id, const RowProgress& progress) override {
      Note(std::to_string(row_id) + " at " + std::to_string(progress.percent));
    }
    void Message(int row_id, const std::string& text, const std::string&) override {
      Note(std::to_string(row_id) + " says " + text);
    }
    void RowFinished(const RowOutcome& row) override { Note("finished " + row.title); }
    void Note(const std::string& what) {
      on_receivers_thread &= QThread::currentThread() == QCoreApplication::instance()->thread();
      told.push_back(what);
    }
    bool on_receivers_thread = true;
    std::vector<std::string> told;
  };
  QObject receiver;
  Heard heard;
  QueuedBatchEvents posted(&receiver, heard);
  std::thread batch([&posted] {
    RowOutcome row;
    row.row_id = 7;
    row.title = "clip.mts";
    posted.RowStarted(row);
    posted.RowPhase(7, "Reading the sound");
    posted.RowProgressed(7, {42, 25});
    posted.Message(7, "damaged packet", "Warning");
    posted.RowFinished(row);
  });
  // Joined before the receiver's thread has run its event loop at all: nothing waited on it.
  batch.join();
  EXPECT_TRUE(heard.told.empty());
  QCoreApplication::processEvents();
  EXPECT_TRUE(heard.on_receivers_thread);
  EXPECT_EQ(heard.told,
            (std::vector<std::string>{"started clip.mts", "7 Reading the sound", "7 at 42",
                                      "7 says damaged packet", "finished clip.mts"}));
}

}  // namespace
