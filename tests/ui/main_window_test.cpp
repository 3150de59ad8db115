// The window as it opens: its controls, menus and status bar, the options restored from the
// settings file, the presets, the output folder, and what it saves when it closes.

#include <unistd.h>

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
#include "ui/icons.h"
#include "ui/option_boxes.h"
#include "ui/preview_frame.h"
#include "ui/queued_batch_events.h"
#include "ui/row_state_icons.h"
#include "window_fixture.h"

namespace {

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
};

// Every control with an id and its text once the window is open.
constexpr ControlCase kControls[] = {
    {1003, "&Convert!"},
    {2, "Cancel"},
    {1000, nullptr},
    {1001, nullptr},
    {1002, nullptr},
    {1004, ""},
    {1005, ""},
    {1006, ""},
    {1007, "Output directory"},
    {1008, "Save beside each &recording"},
    {1009, "Save &here:"},
    {1010, nullptr},
    {1011, "&Browse…"},
    {1012, "Output Format"},
    {3, "&Quit"},
    {1014, "F&ormat:"},
    {1013, "MPG2"},
    {1015, "1280x720"},
    {1016, "Si&ze:"},
    {1018, "256"},
    {1030, "Q&uality:"},
    {1029, ""},
    {1019, "&Video Bitrate:"},
    {1020, "&Audio Bitrate:"},
    {1021, "25"},
    {1022, "Fp&s:"},
    {1023, "9000"},
    {1024, "kbit/s"},
    {1017, "16/9"},
    {1041, "Aspect:"},
    {1025, "Previe&w during conversion"},
    {1028, "Dein&terlace:"},
    {1027, "Automatic"},
    {1026, "Option"},
    {1032, "Add Fi&les…"},
    {1033, "Add Folder or Car&d…"},
    {1034, "Balanced"},
    {1035, "Encodin&g speed:"},
    {1036, "Name as the recording"},
    {1037, "&Names:"},
    {1038, "A folder per da&y"},
    {1039, "&XMP sidecar"},
};

QString ShownText(QWidget* widget) {
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  return {};
}

// The controls inside the window's client area that have an id, hidden ones left out.
std::vector<QWidget*> ShownControls(MainWindow& shown) {
  std::vector<QWidget*> controls;
  for (QWidget* widget : shown.client_area()->findChildren<QWidget*>()) {
    bool numbered = false;
    widget->objectName().toInt(&numbered);
    if (numbered && widget->isVisibleTo(&shown)) controls.push_back(widget);
  }
  return controls;
}

// A text is cut when its control is given less room than the text itself needs.
void ExpectNoCutText(MainWindow& shown) {
  for (QWidget* widget : ShownControls(shown)) {
    SCOPED_TRACE(widget->objectName().toStdString());
    if (qobject_cast<QGroupBox*>(widget) || qobject_cast<FileList*>(widget)) continue;
    // Labels the window cuts itself, in the middle, with the whole text on hovering.
    if (widget->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) continue;
    EXPECT_GE(widget->width(), widget->minimumSizeHint().width());
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      EXPECT_GE(widget->width(), widget->sizeHint().width());
      for (int entry = 0; entry < combo->count(); ++entry) {
        EXPECT_GE(combo->width() - combo->height(),
                  combo->fontMetrics().horizontalAdvance(combo->itemText(entry)))
            << combo->itemText(entry).toStdString();
      }
    } else if (!qobject_cast<QLineEdit*>(widget)) {
      EXPECT_GE(widget->width(), widget->sizeHint().width());
      EXPECT_GE(widget->height(), widget->minimumSizeHint().height());
    }
  }
}

TEST_F(MainWindowTest, OpensWithEveryControlShownWithItsTextAndNothingOverlapping) {
  MainWindow& shown = Open();
  EXPECT_EQ(shown.windowTitle(), "Tovalin V1.1");
  EXPECT_TRUE(shown.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(shown.windowFlags() & Qt::WindowMinimizeButtonHint);
  // No size stored: the default one, as far as the screen allows.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(shown.size(),
            kDefaultWindowSize.boundedTo(screen.size()).expandedTo(shown.minimumSizeHint()));

  for (const ControlCase& expected : kControls) {
    SCOPED_TRACE(expected.id);
    QWidget* widget = shown.Control(expected.id);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(shown.client_area()->isAncestorOf(widget));
    if (expected.text == nullptr) continue;
    EXPECT_EQ(ShownText(widget), expected.text);
  }
  // The layouts keep controls apart: no two shown controls overlap, unless one is a group
  // around the other.
  const std::vector<QWidget*> controls = ShownControls(shown);
  for (QWidget* one : controls) {
    for (QWidget* other : controls) {
      if (one == other || one->isAncestorOf(other) || other->isAncestorOf(one)) continue;
      const QRect mine(one->mapTo(&shown, QPoint(0, 0)), one->size());
      const QRect theirs(other->mapTo(&shown, QPoint(0, 0)), other->size());
      EXPECT_FALSE(mine.intersects(theirs))
          << one->objectName().toStdString() << " over " << other->objectName().toStdString();
    }
  }
  // Enter typed into a field must not start a batch: no button is the default.
  for (QPushButton* button : shown.findChildren<QPushButton*>()) {
    EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
    EXPECT_FALSE(button->autoDefault()) << button->text().toStdString();
  }
  EXPECT_FALSE(Enabled(control::kCancel));
  EXPECT_FALSE(Get<QLineEdit>(control::kOutputFolder)->isReadOnly());
  EXPECT_EQ(Get<QProgressBar>(control::kProgressBar)->minimum(), 0);
  EXPECT_EQ(Get<QProgressBar>(control::kProgressBar)->maximum(), 100);
  EXPECT_EQ(Get<QProgressBar>(control::kProgressBar)->value(), 0);
}

// At a laptop's 1280x800, at twice the scale and at the smallest size the layouts allow, every
// label, button and box shows its text whole.
TEST_F(MainWindowTest, NoTextIsCutAtAnyUsualSize) {
  MainWindow& shown = Open();
  for (const QSize size : {QSize(1280, 800), shown.minimumSizeHint(), QSize(1, 1)}) {
    SCOPED_TRACE(size.width());
    shown.resize(size);
    QCoreApplication::processEvents();
    ExpectNoCutText(shown);
  }
}

TEST_F(MainWindowTest, TheListTakesTheRoomOfALargerWindowAndTheSizeIsKept) {
  MainWindow& shown = Open();
  // Below the size the controls ask for, the layouts share what is missing among them; above
  // it, the list takes all the room.
  const QSize smallest = shown.minimumSizeHint();
  const QSize start = QSize(1000, 650).expandedTo(shown.sizeHint());
  shown.resize(start);
  QCoreApplication::processEvents();
  const QRect list = shown.Control(control::kFileList)->geometry();
  const QRect convert = shown.Control(control::kConvert)->geometry();
  const QRect preview = shown.preview_frame()->geometry();
  shown.resize(start + QSize(200, 100));
  QCoreApplication::processEvents();
  EXPECT_EQ(shown.Control(control::kFileList)->geometry(), list.adjusted(0, 0, 200, 100));
  EXPECT_EQ(shown.Control(control::kConvert)->geometry(), convert.translated(200, 100));
  EXPECT_EQ(shown.preview_frame()->geometry(), preview.translated(200, 0));
  EXPECT_EQ(shown.status_bar()->geometry().bottom(), shown.height() - 1);
  EXPECT_EQ(shown.status_bar()->width(), shown.width());
  window.reset();
  EXPECT_EQ(ReadSetting(settings, "window", "width"), std::to_string(start.width() + 200));
  MainWindow& again = Open();
  EXPECT_EQ(again.size(), start + QSize(200, 100));
  // A stored size smaller than the controls need gives way to theirs.
  window.reset();
  WriteSetting(settings, "window", "width", "10");
  EXPECT_EQ(Open().size().width(), smallest.width());
}

TEST_F(MainWindowTest, TabGoesThroughTheControlsInTheirOrder) {
  MainWindow& shown = Open();
  // The list and its buttons, where results go and the options below it, the format's column
  // from the top, the buttons.
  const std::vector<int> order{1001, 1032, 1033, 1008, 1009, 1010, 1011, 1036,
                               1038, 1039, 1025, 1027, 1013, 1015, 1017, 1021,
                               1023, 1018, 1029, 1034, 3,    2,    1003};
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
  for (QWidget* widget : ShownControls(shown)) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr) << widget->objectName().toStdString();
    EXPECT_FALSE(accessible->text(QAccessible::Name).remove('&').trimmed().isEmpty())
        << widget->objectName().toStdString();
  }
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&List());
  EXPECT_EQ(list->text(QAccessible::Name), "Files to convert");
  // On Linux a box's name is its label's, by their relation, and the aspect box has its own.
  const auto label_of = [](QWidget* box) {
    const auto relations =
        QAccessible::queryAccessibleInterface(box)->relations(QAccessible::Label);
    return relations.isEmpty() ? QString() : relations.front().first->text(QAccessible::Name);
  };
  EXPECT_EQ(label_of(Get(control::kAspect)), "Aspect:");
  EXPECT_EQ(label_of(Get(control::kSize)), "Size:");
  for (const auto& [label, buddy] :
       {std::pair{1014, control::kFormat}, std::pair{1016, control::kSize},
        std::pair{1022, control::kFrameRate}, std::pair{1019, control::kVideoBitRate},
        std::pair{1020, control::kAudioBitRate}, std::pair{1028, control::kDeinterlace},
        std::pair{1030, control::kQuality}, std::pair{1035, control::kSpeed},
        std::pair{1037, control::kNaming}}) {
    EXPECT_EQ(Get<QLabel>(label)->buddy(), Get(buddy)) << label;
    EXPECT_TRUE(LabelText(label).contains('&')) << label;
  }
  // No Alt letter is given twice within the window or its menu bar.
  QString letters;
  for (QWidget* widget : ShownControls(shown)) {
    const QString text = ShownText(widget);
    const qsizetype mark = text.indexOf('&');
    if (mark >= 0 && mark + 1 < text.size()) letters += text[mark + 1].toLower();
  }
  for (QAction* menu : shown.menu_bar()->actions()) {
    letters += menu->text()[menu->text().indexOf('&') + 1].toLower();
  }
  for (const QChar letter : letters) EXPECT_EQ(letters.count(letter), 1) << letter.toLatin1();
  // Nothing hidden is there for a screen reader to come across.
  QAccessibleInterface* client = QAccessible::queryAccessibleInterface(shown.client_area());
  std::vector<QAccessibleInterface*> pending{client};
  while (!pending.empty()) {
    QAccessibleInterface* node = pending.back();
    pending.pop_back();
    for (int child = 0; child < node->childCount(); ++child) {
      QAccessibleInterface* inner = node->child(child);
      if (inner == nullptr || inner->object() == nullptr) continue;
      EXPECT_NE(inner->object(), Get(control::kKeyInterval));
      if (qobject_cast<QWidget*>(inner->object())) pending.push_back(inner);
    }
  }
}

TEST_F(MainWindowTest, HasItsFourMenusAndAStatusBarThatShowsTheTimesWhole) {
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
                "&Presets: &MPEG2 HD=32777, &WMV HD=32778, -, &DVD PAL=32786, "
                "D&VD NTSC=32787, -, &FLV - Low Quality=32779, F&LV - Medium Quality=32781, "
                "FLV - &High Quality=32780, -, &Ipod Format=32782, -, &Avi - Low Quality=32783, "
                "Avi - M&edium Quality=32784, Avi - Hi&gh Quality=32785, -, "
                "M&P4 H.264 HD=32788, MP&4 H.264 Full HD=32789, -, "
                "H.&264 for phones and the web=32790, H.2&65 archive=32791, AV&1 archive=32792, -, "
                "H.264 f&or phones and the web at the recording's size=32793, "
                "H.26&5 archive at the recording's size=32794, "
                "AV1 a&rchive at the recording's size=32795",
                "&Information: &About=104",
            }));
  for (QAction* menu : shown.menu_bar()->actions()) {
    for (QAction* item : menu->menu()->actions()) EXPECT_TRUE(item->shortcut().isEmpty());
  }

  QStatusBar* status_bar = shown.status_bar();
  ASSERT_NE(status_bar, nullptr);
  EXPECT_TRUE(status_bar->isVisible());
  EXPECT_EQ(status_bar->geometry().bottom(), shown.height() - 1);
  EXPECT_GE(status_bar->mapTo(&shown, QPoint(0, 0)).y(),
            shown.Control(control::kConvert)->mapTo(&shown, QPoint(0, 0)).y() +
                shown.Control(control::kConvert)->height());
  // The longest times a batch can show, in the smallest window: both whole, the outcome
  // taking what is left.
  shown.resize(shown.minimumSizeHint());
  auto* file = status_bar->findChild<QLabel*>(QStringLiteral("part1"));
  auto* all = status_bar->findChild<QLabel*>(QStringLiteral("part2"));
  ASSERT_TRUE(file && all);
  file->setText(QStringLiteral("File 123:59:59, 999:59:59 left"));
  all->setText(QStringLiteral("All 123:59:59, 9999:59:59 left"));
  status_bar->findChild<QLabel*>(QStringLiteral("part0"))
      ->setText(QStringLiteral("Not started: a very long reason ").repeated(8));
  QCoreApplication::processEvents();
  for (QLabel* part : {file, all}) {
    EXPECT_GE(part->width(), part->fontMetrics().horizontalAdvance(part->text()))
        << part->text().toStdString();
    EXPECT_LE(part->mapTo(&shown, QPoint(part->width(), 0)).x(), shown.width());
  }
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
  EXPECT_EQ(Selected(control::kSpeed), "Balanced");
  EXPECT_EQ(Selected(control::kNaming), "Name as the recording");
  EXPECT_FALSE(Checked(control::kFolderPerDay));
  EXPECT_FALSE(Checked(control::kSidecar));
  // Results go to a folder of their own, never onto the card they came from unless asked.
  EXPECT_FALSE(Checked(control::kSaveBesideSource));
  EXPECT_TRUE(Checked(control::kSaveHere));
  EXPECT_TRUE(Enabled(control::kBrowse));
  EXPECT_EQ(EditText(control::kOutputFolder), Path(CommonVideoFolder()));
  EXPECT_EQ(CommonVideoFolder().filename(), "Tovalin");
  // The list says what to do, and nothing is there to convert yet; nothing runs.
  EXPECT_EQ(List().RowCount(), 0);
  EXPECT_TRUE(Enabled(control::kAddFiles));
  EXPECT_TRUE(Enabled(control::kAddFolderOrCard));
  EXPECT_FALSE(Enabled(control::kConvert));
  EXPECT_EQ(LabelText(control::kProcessing), "");
  EXPECT_EQ(LabelText(control::kPercent), "");
  EXPECT_FALSE(Get(control::kProgressIcon)->isVisible());
  EXPECT_FALSE(Get(control::kProgressBar)->isVisible());
  // The preset the options match is ticked.
  EXPECT_TRUE(window->CommandAction(32777)->isChecked());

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
           // No savemode stored: results go to the output folder.
           Case{"videobitrate=0", "9000", true, false},
           Case{"videobitrate=abc", "9000", true, false},
           Case{"videobitrate=", "9000", true, false},
           Case{"videobitrate=12000", "12000", true, false},
           Case{"videobitrate=750kbit", "750kbit", true, false},
           Case{"savemode=2", "9000", true, false},
           Case{"savemode=1", "9000", true, false},
           Case{"savemode=0", "9000", false, false},
           Case{"savemode=abc", "9000", false, false},
           Case{"savemode= -1", "9000", true, false},
           Case{"preview=yes", "9000", true, false},
           Case{"preview=1", "9000", true, true},
           Case{"preview=0", "9000", true, false},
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

  EXPECT_EQ(without_videos, home + "/Tovalin");
  EXPECT_EQ(with_videos, home + "/Videos/Tovalin");
  EXPECT_EQ(named_videos, home + "/Films/Tovalin");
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

// The original formats copy the camera's picture: no size, rate, bit rate, aspect,
// deinterlacing or speed applies, and the Matroska one keeps the camera's sound too. Only
// H.264, H.265 and AV1 have a quality, and keep their own rate unless it is "0".
TEST_F(MainWindowTest, TheBoxesAFormatDoesNotUseAreGreyedOut) {
  Open();
  const std::vector<int> picture_boxes{control::kSize, control::kFrameRate, control::kAspect,
                                       control::kDeinterlace};
  struct Case {
    const char* format;
    const char* quality;
    bool encodes;
    bool video_bitrate;
    bool audio_bitrate;
    bool has_quality;
    bool speed;
  };
  for (const Case& test : {
           Case{"MKV (original)", "", false, false, false, false, false},
           Case{"MP4 (original)", "", false, false, true, false, false},
           Case{"Avi", "", true, true, true, false, false},
           Case{"MPG2", "", true, true, true, false, false},
           Case{"WMV", "20", true, true, true, false, false},
           Case{"MP4 H.264", "", true, false, true, true, true},
           Case{"MP4 H.264", "20", true, false, true, true, true},
           Case{"MP4 H.264", "0", true, true, true, true, true},
           Case{"MP4 H.265", "", true, false, true, true, true},
           Case{"MKV AV1", "0", true, true, true, true, true},
           Case{"MKV AV1", "35", true, false, true, true, true},
       }) {
    SCOPED_TRACE(std::string(test.format) + " quality " + test.quality);
    Get<QLineEdit>(control::kQuality)->setText(test.quality);
    auto* format = Get<QComboBox>(control::kFormat);
    format->setCurrentIndex(format->findText(test.format));
    for (int id : picture_boxes) EXPECT_EQ(Enabled(id), test.encodes) << id;
    EXPECT_EQ(Enabled(control::kVideoBitRate), test.video_bitrate);
    EXPECT_EQ(Enabled(control::kAudioBitRate), test.audio_bitrate);
    EXPECT_EQ(Enabled(control::kQuality), test.has_quality);
    EXPECT_EQ(Enabled(control::kSpeed), test.speed);
    EXPECT_EQ(BoxesUsedBy(FindFormat(test.format), test.quality),
              (BoxesInUse{test.encodes, test.video_bitrate, test.audio_bitrate, test.has_quality,
                          test.speed}));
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
            "keyinterval=\n"
            "speed=Balanced\n"
            "naming=0\n"
            "dayfolders=0\n"
            "sidecar=0\n");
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
    EXPECT_EQ(ReadSetting(settings, "output", "savemode"), "1");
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

// The speed, the naming and the sidecar reach the rows' choices as the boxes show them and are
// kept for the next run.
TEST_F(MainWindowTest, SpeedNamingAndSidecarReachTheChoicesAndAreKept) {
  struct Case {
    int speed;
    int naming;
    bool per_day;
    bool sidecar;
    EncoderSpeed expected_speed;
  };
  for (const Case& test : {Case{0, 1, true, true, EncoderSpeed::kFastest},
                           Case{3, 0, false, true, EncoderSpeed::kSmallFile},
                           Case{1, 1, false, false, EncoderSpeed::kFast},
                           Case{2, 0, true, false, EncoderSpeed::kBalanced}}) {
    SCOPED_TRACE(test.speed);
    Open();
    Get<QComboBox>(control::kSpeed)->setCurrentIndex(test.speed);
    Get<QComboBox>(control::kNaming)->setCurrentIndex(test.naming);
    Get<QAbstractButton>(control::kFolderPerDay)->setChecked(test.per_day);
    Get<QAbstractButton>(control::kSidecar)->setChecked(test.sidecar);
    const ConversionChoices choices = window->Choices();
    EXPECT_EQ(choices.speed, test.expected_speed);
    EXPECT_EQ(choices.placing.name_by_shot_time, test.naming == 1);
    EXPECT_EQ(choices.placing.folder_per_day, test.per_day);
    EXPECT_EQ(choices.placing.xmp_sidecar, test.sidecar);
    window.reset();
    Open();
    EXPECT_EQ(window->Choices(), choices);
    window.reset();
  }
}

// Any even size can be typed into the Size box, and is kept; what is no size is refused when
// the batch starts, saying what the box takes.
TEST_F(MainWindowTest, AnyEvenSizeCanBeTypedAndAnOddOneIsRefusedAtTheStart) {
  struct Case {
    const char* typed;
    bool taken;
  };
  for (const Case& test : {Case{"854x480", true}, Case{"16x8192", true}, Case{"854X480", true},
                           Case{"Same as recording", true}, Case{"853x480", false},
                           Case{"14x480", false}, Case{"854x", false}, Case{"8194x480", false}}) {
    SCOPED_TRACE(test.typed);
    QString text = test.typed;
    int position = 0;
    EXPECT_EQ(SizeValidator(nullptr).validate(text, position) == QValidator::Acceptable,
              test.taken);
  }
  QString letters = QStringLiteral("abc");
  int at = 0;
  EXPECT_EQ(SizeValidator(nullptr).validate(letters, at), QValidator::Invalid);

  TakeEveryFileForARecording();
  Open();
  Click(control::kSaveHere);
  Get<QLineEdit>(control::kOutputFolder)->setText(Path(scratch / "results"));
  const std::filesystem::path clip = scratch / "a.mts";
  std::ofstream(clip) << "x";
  AddThroughDialog({Path(clip)});
  QComboBox* size = Get<QComboBox>(control::kSize);
  ASSERT_TRUE(size->isEditable());
  size->setFocus();
  size->lineEdit()->selectAll();
  QTest::keyClicks(size, "854x481");
  EXPECT_EQ(size->currentText(), "854x481");
  window->RunCommand(control::kConvert);
  EXPECT_FALSE(window->IsConverting());
  EXPECT_TRUE(BatchOutcome().startsWith("Not started: give the size as WIDTHxHEIGHT in even"))
      << BatchOutcome().toStdString();
  QTest::keyClick(size, Qt::Key_Backspace);
  QTest::keyClick(size, '0');
  ASSERT_TRUE(size->lineEdit()->hasAcceptableInput());
  EXPECT_EQ(window->Choices().size, (PictureSize{854, 480}));
  window.reset();
  Open();
  EXPECT_EQ(Selected(control::kSize), "854x480");
  EXPECT_EQ(window->Choices().size, (PictureSize{854, 480}));
}

// The output folder takes a pasted path; it is checked, and made when missing, as the batch
// starts, and kept for the next run.
TEST_F(MainWindowTest, ATypedOutputFolderIsCheckedAndMadeWhenTheBatchStarts) {
  const std::filesystem::path file = scratch / "a file";
  std::ofstream(file) << "x";
  const std::filesystem::path locked = scratch / "locked";
  std::filesystem::create_directory(locked);
  std::filesystem::permissions(
      locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  struct Case {
    std::string folder;
    const char* said;  // what the refusal begins with; null: made and started
  };
  const bool root = geteuid() == 0;  // root writes anywhere
  for (const Case& test : {
           Case{"", "Not started: type or choose the folder"},
           Case{"relative/folder", "Not started: give the output folder as a full path"},
           Case{file.string(), "Not started: \u201c"},
           Case{(file / "below").string(), "Not started: cannot make the output folder"},
           Case{(locked / "below").string(),
                root ? nullptr : "Not started: cannot make the output folder"},
           Case{(scratch / "new" / "results").string(), nullptr},
       }) {
    SCOPED_TRACE(test.folder);
    TakeEveryFileForARecording();
    Open();
    const std::filesystem::path clip = scratch / "a.mts";
    std::ofstream(clip) << "x";
    AddThroughDialog({Path(clip)});
    Click(control::kSaveBesideSource);
    QLineEdit* folder = Get<QLineEdit>(control::kOutputFolder);
    folder->setFocus();
    folder->selectAll();
    // Pasted, with the line break a copied path often brings along.
    folder->insert(QString::fromStdString(test.folder) + "\n");
    EXPECT_TRUE(Checked(control::kSaveHere));
    window->RunCommand(control::kConvert);
    if (test.said != nullptr) {
      EXPECT_FALSE(window->IsConverting());
      EXPECT_TRUE(BatchOutcome().startsWith(QString::fromUtf8(test.said)))
          << BatchOutcome().toStdString();
    } else {
      EXPECT_TRUE(std::filesystem::is_directory(test.folder));
      EXPECT_TRUE(QTest::qWaitFor([this] { return !window->IsConverting(); }, 60'000));
      EXPECT_FALSE(BatchOutcome().startsWith("Not started")) << BatchOutcome().toStdString();
    }
    window.reset();
    EXPECT_EQ(ReadSetting(settings, "output", "path"), test.folder);
    std::filesystem::remove(settings.path);
  }
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// "Convert!" is there only when a ticked row waits and nothing runs.
TEST_F(MainWindowTest, ConvertIsOnOnlyWhileATickedRowWaits) {
  TakeEveryFileForARecording();
  Open();
  EXPECT_FALSE(Enabled(control::kConvert));
  const std::filesystem::path clip = scratch / "a.mts";
  std::ofstream(clip) << "x";
  AddThroughDialog({Path(clip)});
  EXPECT_TRUE(Enabled(control::kConvert));
  Trigger(command::kUnselectAll);
  EXPECT_FALSE(Enabled(control::kConvert));
  List().ToggleRow(0);
  EXPECT_TRUE(Enabled(control::kConvert));
  Trigger(command::kClearList);
  EXPECT_FALSE(Enabled(control::kConvert));
}

// The Presets menu ticks the preset the options show, one at most, and none once they differ.
TEST_F(MainWindowTest, ThePresetsMenuTicksThePresetInForce) {
  Open();
  const auto ticked = [this] {
    std::vector<int> ids;
    for (int id = command::kFirstPreset; id <= command::kLastPreset; ++id) {
      QAction* action = window->CommandAction(id);
      EXPECT_TRUE(action->isCheckable()) << id;
      if (action->isChecked()) ids.push_back(id);
    }
    return ids;
  };
  EXPECT_EQ(ticked(), std::vector<int>{32777});
  Trigger(32790);
  EXPECT_EQ(ticked(), std::vector<int>{32790});
  Get<QLineEdit>(control::kQuality)->setText("20");
  EXPECT_EQ(ticked(), std::vector<int>{});
  Get<QLineEdit>(control::kQuality)->setText("");
  EXPECT_EQ(ticked(), std::vector<int>{32790});
  Trigger(32785);
  EXPECT_EQ(ticked(), std::vector<int>{32785});
  window.reset();
  Open();
  EXPECT_EQ(ticked(), std::vector<int>{32785});
}

}  // namespace
