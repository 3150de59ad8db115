// Adding files to the list, describing them, and ticking them for conversion.

#include <QAccessible>
#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <cstring>
#include <fstream>

#include "ui/media_facts.h"
#include "window_fixture.h"

namespace {

// The cases show how the ending test works. Upper and lower case count the same, and no dot is
// needed, so "clipmts" passes. The letters must close the path, so ".mts.part" fails. Near misses
// such as ".ts", ".m2t" and ".mkv" fail too, and so does an empty path.
TEST(CamcorderEndingTest, WantsMtsM2tsMp4OrMovAtTheEndInAnyCase) {
  struct Case {
    const char* path;
    bool wanted;
  };
  for (const Case& test : {
           Case{"/v/clip.MTS", true},
           Case{"/v/clip.mts", true},
           Case{"/v/CLIP.M2TS", true},
           Case{"/v/clip.m2ts", true},
           Case{"/v/clipmts", true},  // only the letters count
           Case{"/v/C0001.MP4", true},
           Case{"/v/MVI_0001.mov", true},
           Case{"/v/clip.mkv", false},
           Case{"/v/clip.ts", false},
           Case{"/v/clip.mts.part", false},
           Case{"/v/clip.m2t", false},
           Case{"", false},
       }) {
    // Streaming the path names the failing case, since the loop runs the same assertion for every
    // entry.
    EXPECT_EQ(HasCamcorderEnding(test.path), test.wanted) << test.path;
  }
}

// Minutes are never carried into hours. For example, 3725 seconds is 62 minutes and 5 seconds, so
// it reads "62:05", and 6000 seconds reads "100:00". Each part is padded to at least two digits,
// so 59 reads "00:59".
TEST(RowTextsTest, DurationIsMinutesAndSecondsOfTwoDigitsAtLeast) {
  struct Case {
    int32_t seconds;
    const char* text;
  };
  for (const Case& test : {
           Case{0, "00:00"},
           Case{59, "00:59"},
           Case{60, "01:00"},
           Case{3725, "62:05"},
           Case{6000, "100:00"},
       }) {
    EXPECT_EQ(DurationText(test.seconds), test.text) << test.seconds;
  }
}

// The settings text is width, "x", height, then the bit rate in whole megabits. The megabits are
// cut down, not rounded, so 17999999 gives 17 and 999999 gives 0. Width and height are used as
// given, so empty answers leave a bare "x". A rate with a leading space and a trailing unit still
// yields its digits, as " 9500000 b/s" gives 9. Empty or wordy rates give 0.
TEST(RowTextsTest, SettingsAreTheSizeAndTheWholeMegabitsOfTheAnswers) {
  struct Case {
    MediaFacts facts;
    const char* text;
  };
  for (const Case& test : {
           Case{{"1920", "1080", "24000000"}, "1920x1080 (24 Mbit/s)"},
           Case{{"1920", "1080", "17999999"}, "1920x1080 (17 Mbit/s)"},
           Case{{"1440", "1080", "999999"}, "1440x1080 (0 Mbit/s)"},
           Case{{"720", "576", ""}, "720x576 (0 Mbit/s)"},
           Case{{"720", "576", " 9500000 b/s"}, "720x576 (9 Mbit/s)"},
           Case{{"720", "576", "fast"}, "720x576 (0 Mbit/s)"},
           Case{{"", "", ""}, "x (0 Mbit/s)"},
       }) {
    // The raw bit-rate text goes into the failure message because that field is what varies most
    // between cases.
    EXPECT_EQ(SettingsText(test.facts), test.text) << test.facts.bit_rate;
  }
}

// These tests ask the real media reader about clips from the test data, not the fakes the window
// tests use. A rate above one million only checks that a plausible number came back.
TEST(MediaInfoTest, AnswersForTheFirstVideoStreamAndNothingForOtherFiles) {
  const MediaFacts camcorder = AskMediaInfo(ClipPath("avchd.mts"));
  EXPECT_EQ(camcorder.width, "1920");
  EXPECT_EQ(camcorder.height, "1080");
  EXPECT_GT(SettingNumber(camcorder.bit_rate), 1000000);
  EXPECT_EQ(AskMediaInfo(ClipPath("anamorphic.mts")).width, "1440");

  // A file that isn't media, an empty file and a missing one must all come back empty. The
  // settings text then shows that as "x (0 Mbit/s)" rather than failing.
  for (const char* clip : {"not_media.mts", "empty.mts", "no_such_file.mts"}) {
    const MediaFacts nothing = AskMediaInfo(ClipPath(clip));
    EXPECT_EQ(SettingsText(nothing), "x (0 Mbit/s)") << clip;
  }
}

TEST(MediaInfoTest, ReadsFilesWhoseNamesGoBeyondAscii) {
  ScratchDir scratch;
  // Accented letters, a dash and CJK characters in the name check that the path reaches the reader
  // without being mangled.
  const std::filesystem::path named = scratch / "Été à Zürich – 日本.mts";
  std::filesystem::copy_file(ClipPath("anamorphic.mts"), named);
  // A height of 1080 can only come from the clip's contents, so it proves the file was actually
  // opened.
  EXPECT_EQ(AskMediaInfo(named).height, "1080");
}

using FileListTest = WindowTest;

// Each dialog's files are sorted among themselves and then appended after the rows already there.
// That is why "interlaced" stays first while the second pair comes in as "anamorphic", then
// "avchd". Every added row starts ticked.
TEST_F(FileListTest, FilesChosenTogetherGoAtTheEndInNameOrderTickedAndDescribed) {
  Open();
  AddThroughDialog({Path(ClipPath("interlaced.m2ts"))});
  AddThroughDialog({Path(ClipPath("avchd.mts")), Path(ClipPath("anamorphic.mts"))});
  EXPECT_EQ(file_dialogs, 2);
  EXPECT_EQ(Titles(), QStringList({"interlaced.m2ts", "anamorphic.mts", "avchd.mts"}));
  for (int row = 0; row < 3; ++row) EXPECT_EQ(List().RowImage(row), kRowChecked) << row;

  // Row 1 is "anamorphic.mts" after the sort above. Its full path shows in the path column and
  // also as the title's tooltip.
  EXPECT_EQ(List().RowText(1, column::kPath), Path(ClipPath("anamorphic.mts")));
  EXPECT_EQ(List().RowToolTip(1, column::kTitle), Path(ClipPath("anamorphic.mts")));
  // A freshly added row reads "Waiting" in the Done column until a batch runs.
  EXPECT_EQ(List().RowText(1, column::kDone), "Waiting");
  EXPECT_EQ(List().RowText(1, column::kDuration), "00:02");
  EXPECT_EQ(List().RowText(2, column::kDuration), "00:03");
  EXPECT_TRUE(List().RowText(1, column::kSettings).startsWith("1440x1080 ("));
  EXPECT_TRUE(List().RowText(2, column::kSettings).endsWith(" Mbit/s)"));
  // The size column must use the same formatter as the rest of the list, applied to the file's
  // real byte count.
  EXPECT_EQ(List().RowText(2, column::kSourceSize),
            SizeText(static_cast<int64_t>(std::filesystem::file_size(ClipPath("avchd.mts")))));

  // Headings are gathered by their model order, not their on-screen order, so this pins down the
  // nine columns' identities.
  QStringList headings;
  for (int index = 0; index < List().model()->columnCount(); ++index) {
    headings << List().model()->headerData(index, Qt::Horizontal).toString();
  }
  EXPECT_EQ(headings, QStringList({"Title", "Format", "Done", "Duration", "Size", "Estimate",
                                   "Recorded", "Settings", "Result"}));
  // Eliding in the middle keeps both the start and the file name of a long path visible.
  EXPECT_EQ(List().textElideMode(), Qt::ElideMiddle);
}

// Natural order works on the file name alone. "/a/clip2.mts" lands between "/v/clip1" and
// "/v/clip10" whatever its folder. Digit runs compare by value, so "0009" comes before "00017",
// and letters ignore case, so "A" comes before "b".
TEST(NameOrderTest, NumbersGoByTheirValueAndLettersWithoutRegardToCase) {
  EXPECT_EQ(InNameOrder({"/v/clip10.mts", "/a/clip2.mts", "/v/clip1.mts", "/v/00017.MTS",
                         "/v/0009.MTS", "/v/b.mts", "/v/A.mts"}),
            QStringList({"/v/0009.MTS", "/v/00017.MTS", "/v/A.mts", "/v/b.mts", "/v/clip1.mts",
                         "/a/clip2.mts", "/v/clip10.mts"}));
  EXPECT_EQ(CompareNames(u"clip", u"clip"), 0);
  // A name that is a prefix of another sorts first. A longer name sorts later even when its extra
  // digits are "01".
  EXPECT_LT(CompareNames(u"clip", u"clip1"), 0);
  EXPECT_GT(CompareNames(u"clip01", u"clip"), 0);
}

// Sizes use steps of one thousand, not 1024. Below 1000 the size is shown in bytes. The cases show
// one decimal at 12.4 MB and 4.2 GB, and none at 830 KB or 123 GB.
TEST(RowTextsTest, SizesReadInThousands) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  for (const Case& test : {
           Case{0, "0 bytes"},
           Case{999, "999 bytes"},
           Case{830'000, "830 KB"},
           Case{12'400'000, "12.4 MB"},
           Case{4'200'000'000, "4.2 GB"},
           Case{123'456'789'000, "123 GB"},
       }) {
    EXPECT_EQ(SizeText(test.bytes), test.text) << test.bytes;
  }
}

// Only the date part of the camera's timestamp shows in the cell. The tooltip carries the full
// time with its offset. A clip without a date, and a file that isn't media, leave the cell empty.
TEST_F(FileListTest, TheRecordedColumnShowsTheCamerasDateWhereThereIsOne) {
  Open();
  AddThroughDialog({Path(ClipPath("dated.mts")), Path(ClipPath("undated.mts")),
                    Path(ClipPath("not_media.mts"))});
  ASSERT_EQ(List().RowCount(), 3);
  EXPECT_EQ(List().RowText(0, kRecordedColumn), "2021-01-17");
  EXPECT_EQ(List().RowToolTip(0, kRecordedColumn), "2021-01-17 17:33:17+05:30");
  EXPECT_EQ(List().RowText(1, kRecordedColumn), "");
  EXPECT_EQ(List().RowText(2, kRecordedColumn), "");
  // The column must stay visible even though some rows leave it blank.
  EXPECT_FALSE(List().isColumnHidden(kRecordedColumn));
}

// When the clip holds a position, the tooltip puts it on a second line under the time. It shows
// latitude, longitude and height.
TEST_F(FileListTest, HoveringOverTheRecordedColumnShowsTheCamerasPlaceBelowTheTime) {
  Open();
  AddThroughDialog({Path(ClipPath("placed.mts"))});
  ASSERT_EQ(List().RowCount(), 1);
  // The text is built with fromUtf8 because the degree signs are not ASCII.
  EXPECT_EQ(List().RowToolTip(0, kRecordedColumn),
            QString::fromUtf8("2021-01-17 17:33:17+05:30\n33.8568° S, 151.2153° E, 58 m"));
}

// The name and the settings stretch, the numbers fit what they hold, and the result's path is
// sized by hand and keeps its width. A kept width that would hide a column gives way.
TEST_F(FileListTest, ColumnsFitTheirTextsAndTheHandSizedOnesKeepTheirWidths) {
  Open();
  QHeaderView* header = List().header();
  // Each column's resize mode is checked by index. Only the result column is Interactive, which is
  // what lets its hand-set width be kept.
  for (const auto& [index, mode] : {std::pair{column::kTitle, QHeaderView::Stretch},
                                    std::pair{column::kResult, QHeaderView::Interactive},
                                    std::pair{column::kSettings, QHeaderView::Stretch},
                                    std::pair{column::kDone, QHeaderView::ResizeToContents},
                                    std::pair{column::kDuration, QHeaderView::ResizeToContents},
                                    std::pair{column::kSourceSize, QHeaderView::ResizeToContents},
                                    std::pair{column::kEstimate, QHeaderView::ResizeToContents},
                                    std::pair{column::kRecorded, QHeaderView::ResizeToContents},
                                    std::pair{column::kFormat, QHeaderView::ResizeToContents}}) {
    EXPECT_EQ(header->sectionResizeMode(index), mode) << index;
  }
  // The default width is captured first, so the bad settings below can be compared against it.
  const int usual = List().columnWidth(column::kResult);
  List().setColumnWidth(column::kResult, 177);
  // Destroying the window and opening a new one checks that the width survives a restart, not just
  // that it is held in memory.
  window.reset();
  Open();
  EXPECT_EQ(List().columnWidth(column::kResult), 177);

  // Three saved values must be rejected: all zeros, all two-pixel widths, and text that isn't a
  // list of numbers. Each would otherwise hide or crush columns. The saved widths live in the
  // "window"/"columns" setting as comma-separated text, which is what WriteSetting plants here.
  for (const char* kept : {"0,0,0,0,0,0,0,0,0,0", "2,2,2,2,2,2,2,2,2,2", "-5,,x"}) {
    SCOPED_TRACE(kept);
    window.reset();
    WriteSetting(settings, "window", "columns", kept);
    Open();
    EXPECT_EQ(List().columnWidth(column::kResult), usual);
    for (int index = 0; index < column::kCount; ++index) {
      // Every column, not only the result, must come back wider than 10 pixels after a rejected
      // setting.
      EXPECT_GT(List().columnWidth(index), 10) << index;
    }
  }
}

// At 1280x800 a typical row shows in every column, in the order the heading gives, each text
// whole: nothing off to the right, nothing cut short.
TEST_F(FileListTest, AtTheUsualSizeEveryColumnOfATypicalRowShowsWhole) {
  // The fakes give a typical full-HD answer and a probe answer of 3725, so the row holds
  // realistic, fairly long texts.
  media_answer = MediaFacts{"1920", "1080", "17999999"};
  probe_answer = 3725;
  // The window is built here rather than through Open, so it can be sized to 1280x800 before it is
  // shown.
  window = std::make_unique<MainWindow>(MakeSetup());
  window->resize(1280, 800);
  window->show();
  // A camcorder-style file name is used so the title column is tested with a typical length.
  const std::filesystem::path clip = scratch / "00042.MTS";
  std::filesystem::copy_file(ClipPath("anamorphic.mts"), clip);
  AddThroughDialog({Path(clip)});
  // Filling the estimate puts a value in the one column that adding a file leaves empty.
  List().Queue().SetEstimate(0, QStringLiteral("123.4 MB"), 123'400'000);
  // Pending events are processed so the header finishes its layout before positions are measured.
  QCoreApplication::processEvents();
  QHeaderView* header = List().header();
  int previous_end = 0;
  // Walking visual places through logicalIndex follows the order the heading shows. Hidden
  // sections are skipped because they take no room.
  for (int place = 0; place < header->count(); ++place) {
    const int index = header->logicalIndex(place);
    if (header->isSectionHidden(index)) continue;
    SCOPED_TRACE(index);
    const int start = header->sectionViewportPosition(index);
    const int width = header->sectionSize(index);
    // Each section must start at or after the previous one's end, so nothing overlaps.
    EXPECT_GE(start, previous_end);
    // Each section must also end inside the viewport, so nothing is pushed off to the right.
    EXPECT_LE(start + width, List().viewport()->width());
    previous_end = start + width;
    const QFontMetrics metrics = List().fontMetrics();
    const QString heading = List().model()->headerData(index, Qt::Horizontal).toString();
    // The heading's own text must fit, not just the row's text.
    EXPECT_GE(width, metrics.horizontalAdvance(heading)) << heading.toStdString();
    const QString text = List().RowText(0, index);
    // Room for the text beside its icon.
    const int icon =
        List().IndexOf(0, index).data(Qt::DecorationRole).isValid() ? List().iconSize().width() : 0;
    // When the cell carries an icon, its width is added, because the text is drawn beside it.
    EXPECT_GE(width, metrics.horizontalAdvance(text) + icon) << text.toStdString();
  }
}

// The empty list says how to fill it; once it holds a row the words are gone.
TEST_F(FileListTest, TheEmptyListSaysHowToFillIt) {
  Open();
  EXPECT_TRUE(EmptyListText().contains("buttons below"));
  // The lambda counts every pixel that differs from the list's base colour. The hint text painted
  // on an empty list should produce well over 100 of them.
  const auto ink = [this] {
    const QImage picture = List().viewport()->grab().toImage();
    const QColor base = List().palette().color(QPalette::Base);
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) inked += QColor(picture.pixel(x, y)) != base;
    }
    return inked;
  };
  EXPECT_GT(ink(), 100);
  // TakeEveryFileForARecording is called so that a one-byte file becomes a row.
  TakeEveryFileForARecording();
  const std::filesystem::path clip = scratch / "a.mts";
  std::ofstream(clip) << "x";
  AddThroughDialog({Path(clip)});
  // Only the area starting 40 pixels below the first row is grabbed. That area must be plain base
  // colour, showing the hint is gone. Every third pixel is sampled to keep the loop short.
  const QRect middle = List().viewport()->rect().adjusted(0, List().RowRect(0).bottom() + 40, 0, 0);
  const QImage picture = List().viewport()->grab(middle).toImage();
  const QColor base = List().palette().color(QPalette::Base);
  for (int y = 0; y < picture.height(); y += 3) {
    for (int x = 0; x < picture.width(); x += 3) {
      ASSERT_EQ(QColor(picture.pixel(x, y)), base) << x << "," << y;
    }
  }
}

// Shift+F10 and the Menu key open the row menu, at the row with the keyboard's focus.
TEST_F(FileListTest, ShiftF10AndTheMenuKeyOpenTheRowMenu) {
  TakeEveryFileForARecording();
  Open();
  const std::filesystem::path clip = scratch / "a.mts";
  std::ofstream(clip) << "x";
  AddThroughDialog({Path(clip)});
  // The row is made current first, because the menu is expected at the row with the keyboard's
  // focus.
  List().SetCurrentRow(0);
  for (const auto& [key, modifiers] :
       {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
    SCOPED_TRACE(key);
    QStringList shown;
    // The zero timer is queued before the key press. If the menu opens in its own event loop, the
    // timer runs inside that loop, reads the action texts and closes the menu, so the key click
    // can return.
    QTimer::singleShot(0, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* action : menu->actions()) {
          if (!action->isSeparator()) shown << action->text();
        }
        menu->close();
      }
    });
    QTest::keyClick(&List(), key, modifiers);
    // The test checks for the Remove action's text, which shows that the row menu opened and not
    // some other popup.
    EXPECT_TRUE(shown.contains(List().RemoveAction()->text())) << shown.join(", ").toStdString();
  }
  // F10 alone is the menu bar's, not the list's.
  bool opened = false;
  // The same timer trick is used here, but now any popup at all counts as a failure.
  QTimer::singleShot(0, [&] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      opened = true;
      popup->close();
    }
  });
  QTest::keyClick(&List(), Qt::Key_F10);
  // Events are processed so the timer is sure to run even though no popup was opened.
  QCoreApplication::processEvents();
  EXPECT_FALSE(opened);
}

// A screen reader hears a row's tick with the row, and each row's state has its mark.
TEST_F(FileListTest, ARowsTickIsToldAndItsStateHasAMark) {
  TakeEveryFileForARecording();
  Open();
  const std::filesystem::path clip = scratch / "a.mts";
  std::ofstream(clip) << "x";
  AddThroughDialog({Path(clip)});
  const QModelIndex title = List().IndexOf(0);
  // The tick state is given through the accessible description. That is how a screen reader learns
  // it along with the row.
  EXPECT_EQ(title.data(Qt::AccessibleDescriptionRole).toString(), "ticked");
  List().ToggleRow(0);
  EXPECT_EQ(title.data(Qt::AccessibleDescriptionRole).toString(), "not ticked");
  // The Done column must carry an icon, so the row's state is not told by text alone.
  const QIcon mark = List().IndexOf(0, column::kDone).data(Qt::DecorationRole).value<QIcon>();
  EXPECT_FALSE(mark.isNull());
  // A screen reader reads the columns a person sees, in the order they are shown, and no
  // other.
  QAccessibleTableInterface* table =
      QAccessible::queryAccessibleInterface(&List())->tableInterface();
  ASSERT_NE(table, nullptr);
  QStringList read;
  for (int index = 0; index < table->columnCount(); ++index)
    read << table->columnDescription(index);
  QStringList shown;
  QHeaderView* header = List().header();
  for (int place = 0; place < header->count(); ++place) {
    const int index = header->logicalIndex(place);
    if (!header->isSectionHidden(index)) {
      shown << List().model()->headerData(index, Qt::Horizontal).toString();
    }
  }
  EXPECT_EQ(read, shown);
  // Matching kCount means no column is hidden, so the two lists cover every column.
  EXPECT_EQ(shown.size(), column::kCount);
}

TEST_F(FileListTest, OnlyCamcorderEndingsAreAddedAndEachDescribedByItsAnswers) {
  // Every file gets the same fake answers, so any row that appears must show exactly these texts.
  media_answer = MediaFacts{"1920", "1080", "17999999"};
  probe_answer = 0;
  Open();
  QStringList paths;
  // Nine files are written with the same contents. Only their endings decide what happens: six
  // have camcorder endings, and ".ts", ".mkv" and ".txt" must be left out.
  for (const char* name : {"clip.MTS", "clip.mts", "CLIP.M2TS", "clipmts", "C0001.MP4",
                           "MVI_0001.mov", "clip.ts", "clip.mkv", "notes.txt"}) {
    std::ofstream(scratch / name) << "not a recording";
    paths << Path(scratch / name);
  }
  AddThroughDialog(paths);
  // Exactly six rows means the three files with other endings were dropped.
  EXPECT_EQ(List().RowCount(), 6);
  for (const char* title :
       {"clipmts", "CLIP.M2TS", "clip.mts", "clip.MTS", "C0001.MP4", "MVI_0001.mov"}) {
    EXPECT_TRUE(Titles().contains(title)) << title;
  }
  for (int row = 0; row < List().RowCount(); ++row) {
    // With the probe answering 0, each row's duration reads "00:00".
    EXPECT_EQ(List().RowText(row, column::kDuration), "00:00");
    EXPECT_EQ(List().RowText(row, column::kSettings), "1920x1080 (17 Mbit/s)");
    EXPECT_EQ(List().RowImage(row), kRowChecked);
  }
}

TEST_F(FileListTest, AFileThatIsNoRecordingSaysSoAndEntersUnticked) {
  Open();
  // The rows are sorted by name, so the readable clip "anamorphic" becomes row 0 and "vanished"
  // becomes row 3. The file "vanished.mts" is never created in the scratch folder.
  AddThroughDialog({Path(ClipPath("not_media.mts")), Path(ClipPath("empty.mts")),
                    Path(scratch / "vanished.mts"), Path(ClipPath("anamorphic.mts"))});
  ASSERT_EQ(List().RowCount(), 4);
  EXPECT_EQ(List().RowImage(0), kRowChecked);
  EXPECT_TRUE(List().RowText(0, column::kSettings).startsWith("1440x1080 ("));
  for (int row = 1; row < 4; ++row) {
    // A row with a problem still joins the list, but unticked, so a batch skips it.
    EXPECT_EQ(List().RowImage(row), kRowUnchecked) << row;
    // A file that is gone says so rather than that it holds no recording.
    EXPECT_EQ(List().RowText(row, column::kSettings),
              row == 3 ? "cannot be read: No such file or directory" : "not a recording");
    EXPECT_EQ(List().RowText(row, column::kDuration), "00:00");
    // Problem rows still read "Waiting", just like good rows.
    EXPECT_EQ(List().RowText(row, column::kDone), "Waiting");
  }
}

// A file counts as a recording only when the probe returns 0 and both width and height are
// present. A missing bit rate alone is fine. A failed probe, or a missing width or height, gives
// "not a recording".
TEST(RecordingProblemTest, AFileIsARecordingWhenTheProbeReadsItAndItHasAPicture) {
  struct Case {
    int probe_result;
    MediaFacts media;
    const char* problem;
  };
  for (const Case& test : {
           Case{0, {"1920", "1080", "24000000"}, ""},
           Case{0, {"1920", "1080", ""}, ""},
           Case{-1, {"1920", "1080", "24000000"}, "not a recording"},
           Case{0, {"", "", "256000"}, "not a recording"},
           Case{0, {"1920", "", ""}, "not a recording"},
           Case{-1, {}, "not a recording"},
       }) {
    EXPECT_EQ(RecordingProblem(test.probe_result, test.media), test.problem)
        << test.probe_result << " " << test.media.width << "x" << test.media.height;
  }
}

TEST_F(FileListTest, ACancelledDialogAddsNothingAndAFileIsListedOnce) {
  Open();
  // An empty list stands for a cancelled dialog. It must add no rows.
  AddThroughDialog({});
  EXPECT_EQ(List().RowCount(), 0);
  const QString clip = Path(ClipPath("anamorphic.mts"));
  AddThroughDialog({clip});
  // Again, and under another spelling of the same path.
  AddThroughDialog({clip, QFileInfo(clip).absolutePath() + "/./anamorphic.mts"});
  EXPECT_EQ(Titles(), QStringList({"anamorphic.mts"}));
}

class ArrangedList : public WindowTest {
 protected:
  void SetUp() override {
    TakeEveryFileForARecording();
    Open();
    // Each file holds its name's length times 100 bytes. That makes clip2 and clip1 900 bytes each
    // and clip10 1000, which the size sort below relies on.
    for (const char* name : {"clip10.mts", "clip2.mts", "clip1.mts"}) {
      std::ofstream(scratch / name) << std::string(std::strlen(name) * 100, 'x');
    }
    AddThroughDialog(
        {Path(scratch / "clip10.mts"), Path(scratch / "clip2.mts"), Path(scratch / "clip1.mts")});
    ASSERT_EQ(Titles(), QStringList({"clip1.mts", "clip2.mts", "clip10.mts"}));
  }
  void Choose(int row) {
    // The list takes focus so the key clicks in the tests reach it.
    List().setFocus();
    List().SetCurrentRow(row);
  }
};

TEST_F(ArrangedList, DeleteAndTheMenusRemoveRemoveTheChosenRows) {
  Choose(1);
  // Delete removes the current row, here "clip2.mts".
  QTest::keyClick(&List(), Qt::Key_Delete);
  EXPECT_EQ(Titles(), QStringList({"clip1.mts", "clip10.mts"}));
  Choose(0);
  List().RemoveAction()->trigger();
  // The menu's Remove action works on the chosen row just as the key does.
  EXPECT_EQ(Titles(), QStringList({"clip10.mts"}));
  // A removed file can be added again.
  AddThroughDialog({Path(scratch / "clip2.mts")});
  EXPECT_EQ(Titles(), QStringList({"clip10.mts", "clip2.mts"}));
}

TEST_F(ArrangedList, RowsMoveUpAndDownAndStopAtTheEnds) {
  Choose(2);
  // Here is the order, step by step. The list starts as clip1, clip2, clip10, with clip10 current.
  // Ctrl+Up gives clip1, clip10, clip2, and the action then moves clip10 to the top.
  QTest::keyClick(&List(), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(Titles(), QStringList({"clip1.mts", "clip10.mts", "clip2.mts"}));
  List().MoveUpAction()->trigger();
  EXPECT_EQ(Titles(), QStringList({"clip10.mts", "clip1.mts", "clip2.mts"}));
  // At the top, Move Up is disabled, and MoveCurrentRow(-1) changes nothing.
  EXPECT_FALSE(List().MoveUpAction()->isEnabled());
  List().MoveCurrentRow(-1);
  EXPECT_EQ(Titles(), QStringList({"clip10.mts", "clip1.mts", "clip2.mts"}));
  List().MoveDownAction()->trigger();
  // Move Down and Ctrl+Down take clip10 back to the bottom, where Move Down is disabled.
  QTest::keyClick(&List(), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(Titles(), QStringList({"clip1.mts", "clip2.mts", "clip10.mts"}));
  EXPECT_FALSE(List().MoveDownAction()->isEnabled());
  // The tick goes with its row.
  List().SetRowImage(2, kRowUnchecked);
  Choose(2);
  List().MoveCurrentRow(-2);
  EXPECT_EQ(List().RowImage(0), kRowUnchecked);
  EXPECT_EQ(List().RowImage(2), kRowChecked);
}

TEST_F(ArrangedList, AClickOnAHeadingSortsByItsColumnAndASecondTurnsTheOrderRound) {
  // The lambda clicks the middle of the heading's section, so the click lands on that heading
  // whatever its width.
  const auto click_heading = [this](int column) {
    QHeaderView* header = List().header();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(x, header->height() / 2));
  };
  click_heading(column::kTitle);
  EXPECT_EQ(Titles(), QStringList({"clip1.mts", "clip2.mts", "clip10.mts"}));
  click_heading(column::kTitle);
  // A second click on the same heading reverses the natural order.
  EXPECT_EQ(Titles(), QStringList({"clip10.mts", "clip2.mts", "clip1.mts"}));
  // Sizes sort by their bytes (900, 900 and 1000), not by their text.
  click_heading(column::kSourceSize);
  // clip10 has the most bytes, so it sorts last when sizes go up. Sorting by the text would
  // compare "1.0 KB"-style strings wrongly.
  EXPECT_EQ(Titles().last(), "clip10.mts");
  // Sorted once: a file added later goes at the end.
  std::ofstream(scratch / "a.mts") << "x";
  // The sort applied once and does not stay in force, so the new file is appended at the end.
  AddThroughDialog({Path(scratch / "a.mts")});
  EXPECT_EQ(Titles().last(), "a.mts");
}

TEST_F(FileListTest, DroppedFilesAreAddedInTurnAndFoldersWithoutRecordingsAddNone) {
  // Empty media facts make it clear that rows come from the paths alone.
  media_answer = MediaFacts{};
  Open();
  // One folder has a plain name and one has a camcorder ending. Each holds a file, and neither may
  // add a row.
  for (const char* folder : {"Videos", "holiday.MTS"}) {
    std::filesystem::create_directory(scratch / folder);
    std::ofstream(scratch / folder / "inside.mts") << "x";
  }
  for (const char* file : {"a.mts", "b.M2TS"}) std::ofstream(scratch / file) << "x";
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Path(scratch / "a.mts")),
                QUrl::fromLocalFile(Path(scratch / "Videos")),
                QUrl::fromLocalFile(Path(scratch / "holiday.MTS")),
                QUrl(QStringLiteral("https://tovalin.example/c.mts")),
                QUrl::fromLocalFile(Path(scratch / "b.M2TS"))});
  QWidget* target = List().viewport();
  const QPoint middle = target->rect().center();
  // The drag-enter must be accepted first, or the view would refuse the drop that follows.
  QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The dropped files are described one after another, so the test waits for their facts before
  // checking titles.
  WaitForFacts();
  EXPECT_EQ(Titles(), QStringList({"a.mts", "b.M2TS"}));
  // The web address is not dropped silently. It is reported in the batch outcome as not a local
  // file.
  EXPECT_TRUE(BatchOutcome().contains("not a file on this computer: https://tovalin.example/c.mts"))
      << BatchOutcome().toStdString();
  EXPECT_EQ(List().RowText(0, column::kPath), Path(scratch / "a.mts"));
}

TEST_F(FileListTest, ADoubleClickTogglesTheRowItLandsOn) {
  TakeEveryFileForARecording();
  Open();
  for (const char* file : {"a.mts", "b.mts"}) std::ofstream(scratch / file) << "x";
  AddThroughDialog({Path(scratch / "a.mts"), Path(scratch / "b.mts")});
  const auto double_click = [this](int row) {
    const QRect place = List().RowRect(row);
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
  };
  // A double click toggles only the row it lands on. Row 0 stays ticked throughout.
  double_click(1);
  EXPECT_EQ(List().RowImage(1), kRowUnchecked);
  EXPECT_EQ(List().RowImage(0), kRowChecked);
  double_click(1);
  EXPECT_EQ(List().RowImage(1), kRowChecked);
  double_click(0);
  EXPECT_EQ(List().RowImage(0), kRowUnchecked);
  EXPECT_EQ(List().RowImage(1), kRowChecked);
}

TEST_F(FileListTest, SelectAllUnselectAllAndClearListTouchEveryRow) {
  TakeEveryFileForARecording();
  Open();
  for (const char* file : {"a.mts", "b.mts", "c.mts"}) std::ofstream(scratch / file) << "x";
  AddThroughDialog({Path(scratch / "a.mts"), Path(scratch / "b.mts"), Path(scratch / "c.mts")});
  const auto images = [this] {
    std::vector<int> marks;
    for (int row = 0; row < List().RowCount(); ++row) marks.push_back(List().RowImage(row));
    return marks;
  };
  Trigger(command::kUnselectAll);
  // Unselect All clears every tick. One row is then ticked by hand, so Select All is seen to tick
  // the rest.
  EXPECT_EQ(images(), (std::vector<int>{kRowUnchecked, kRowUnchecked, kRowUnchecked}));
  List().SetRowImage(1, kRowChecked);
  Trigger(command::kSelectAll);
  EXPECT_EQ(images(), (std::vector<int>{kRowChecked, kRowChecked, kRowChecked}));
  // Clear List empties the list rather than just unticking the rows.
  Trigger(command::kClearList);
  EXPECT_EQ(List().RowCount(), 0);
  // Rows that are gone read as unticked and empty.
  EXPECT_EQ(List().RowImage(0), kRowUnchecked);
  EXPECT_EQ(List().RowText(0, column::kPath), "");
}

TEST_F(FileListTest, EnterAndEscInTheListNeitherConvertNorCancel) {
  TakeEveryFileForARecording();
  Open();
  std::ofstream(scratch / "a.mts") << "x";
  AddThroughDialog({Path(scratch / "a.mts")});
  List().setFocus();
  // Return and Escape are sent while the list has focus. They must not reach the window's Convert
  // or Cancel.
  QTest::keyClick(&List(), Qt::Key_Return);
  QTest::keyClick(&List(), Qt::Key_Escape);
  EXPECT_FALSE(window->IsConverting());
  // The cancel flag is checked too, because Escape could set it without any visible effect.
  EXPECT_FALSE(window->status().cancel_batch);
  EXPECT_TRUE(Enabled(control::kConvert));
}

TEST_F(FileListTest, OneClickOnTheTickBoxTogglesItAndElsewhereOnlySelects) {
  TakeEveryFileForARecording();
  Open();
  for (const char* file : {"a.mts", "b.mts"}) std::ofstream(scratch / file) << "x";
  AddThroughDialog({Path(scratch / "a.mts"), Path(scratch / "b.mts")});
  QWidget* viewport = List().viewport();
  // The tick box's centre must lie inside row 1, or the clicks below would land on another row.
  const QPoint box = List().TickBoxRect(1).center();
  ASSERT_TRUE(List().RowRect(1).contains(box));

  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, box);
  EXPECT_EQ(List().RowImage(1), kRowUnchecked);
  EXPECT_EQ(List().RowImage(0), kRowChecked);
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, box);
  EXPECT_EQ(List().RowImage(1), kRowChecked);

  // A press on the box that is let go elsewhere, and a click on the row's text, change nothing.
  const QRect row = List().RowRect(1);
  // A press on the box that is released on the row's text must not toggle it. A plain click on the
  // text only makes the row current.
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, box);
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, row.center());
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, row.center());
  EXPECT_EQ(List().RowImage(1), kRowChecked);
  EXPECT_EQ(List().CurrentRow(), 1);

  // A double click on the box, as the desktop delivers it, toggles it once.
  QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, box);
  QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, box);
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, box);
  EXPECT_EQ(List().RowImage(1), kRowUnchecked);
  EXPECT_EQ(List().RowImage(0), kRowChecked);
}

TEST_F(FileListTest, SpaceTogglesTheCurrentRow) {
  TakeEveryFileForARecording();
  Open();
  for (const char* file : {"a.mts", "b.mts"}) std::ofstream(scratch / file) << "x";
  AddThroughDialog({Path(scratch / "a.mts"), Path(scratch / "b.mts")});
  List().setFocus();
  List().SetCurrentRow(1);
  // Space toggles the current row only. It must not start a conversion.
  QTest::keyClick(&List(), Qt::Key_Space);
  EXPECT_EQ(List().RowImage(1), kRowUnchecked);
  EXPECT_EQ(List().RowImage(0), kRowChecked);
  QTest::keyClick(&List(), Qt::Key_Space);
  EXPECT_EQ(List().RowImage(1), kRowChecked);
  EXPECT_FALSE(window->IsConverting());
}

TEST(FileFilterTest, NamesBothCasesOfBothEndings) {
  const QString filter = CamcorderFileFilter();
  for (const char* pattern :
       {"*.mts", "*.MTS", "*.m2ts", "*.M2TS", "*.mp4", "*.MP4", "*.mov", "*.MOV"}) {
    // Each pattern must be followed by a space or a closing bracket. That makes it a whole entry
    // of the filter, not the start of a longer one.
    EXPECT_TRUE(filter.contains(QString::fromLatin1(pattern) + QLatin1Char(' ')) ||
                filter.contains(QString::fromLatin1(pattern) + QLatin1Char(')')))
        << pattern;
  }
  // The filter's label must come first, with its patterns inside the brackets.
  EXPECT_TRUE(filter.startsWith("Camcorder recordings ("));
}

}  // namespace
