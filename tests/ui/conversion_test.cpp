// Whole conversions driven through the window's own commands, the batch telling the window
// through events posted to its thread.

#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "batch/library_log.h"
#include "batch/option_lists.h"
#include "support/card_writer.h"
#include "support/media_events.h"
#include "window_fixture.h"

namespace {

constexpr int kConversionTimeoutMs = 120000;

// What the window showed while a batch ran, looked at every few milliseconds.
struct Sightings {
  int highest_progress = 0;
  bool statistics = false;
  bool cancel_enabled = false;
  // Any moment of the batch at which the list or its commands were out of reach.
  bool list_disabled = false;
  bool list_command_disabled = false;
  bool convert_enabled = false;
  QStringList done_texts;
  bool dialog_opened = false;  // a modal dialog appeared, which someone would have to answer
  QStringList titles;          // the window's titles with the batch's progress
  bool times_shown = false;    // the status bar told the row's and the batch's times
};

class ConversionTest : public WindowTest {
 protected:
  ConversionTest() {
    // The batch's private folder goes where the test can see it.
    std::filesystem::create_directories(temporary());
    old_tmpdir_ = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(temporary().string()));
    std::filesystem::create_directories(results());
    WriteSettings("[output]\npath=" + results().string() +
                  "\nsavemode=1\nformat=Avi\nsize=320x240\nvideobitrate=400\n"
                  "audiobitrate=64\n[general]\nfirstlaunch=1\n");
  }
  ~ConversionTest() override {
    window.reset();
    if (old_tmpdir_.isNull()) {
      qunsetenv("TMPDIR");
    } else {
      qputenv("TMPDIR", old_tmpdir_);
    }
  }

  std::filesystem::path temporary() const { return scratch / "temporary"; }
  std::filesystem::path results() const { return scratch / "results"; }

  std::filesystem::path Source(const std::string& clip, const std::string& name) {
    const std::filesystem::path source = scratch / name;
    std::filesystem::copy_file(ClipPath(clip), source);
    return source;
  }

  std::vector<std::string> Results() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(results())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  bool TemporaryFolderEmpty() const { return std::filesystem::is_empty(temporary()); }

  // Presses "Convert!" and watches until the batch's thread has ended.
  Sightings ConvertAndWatch(const std::function<void(const Sightings&)>& meanwhile = {}) {
    Sightings seen;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!window->IsConverting()) return;
      seen.highest_progress =
          std::max(seen.highest_progress, Get<QProgressBar>(control::kProgressBar)->value());
      seen.statistics |= LabelText(control::kPhase).startsWith("Statistics: ");
      seen.cancel_enabled |= Enabled(control::kCancel);
      seen.list_disabled |= !Enabled(control::kFileList);
      seen.convert_enabled |= Enabled(control::kConvert);
      seen.dialog_opened |= QApplication::activeModalWidget() != nullptr;
      if (!seen.titles.contains(window->windowTitle())) seen.titles << window->windowTitle();
      const auto part = [this](int index) {
        return window->status_bar()
            ->findChild<QLabel*>(QStringLiteral("part%1").arg(index))
            ->text();
      };
      seen.times_shown |= part(1).startsWith("File ") && part(2).contains(" left");
      for (int command_id : {command::kAddFile, command::kAddFolder, command::kClearList,
                             command::kSelectAll, command::kUnselectAll}) {
        seen.list_command_disabled |= !window->CommandAction(command_id)->isEnabled();
      }
      for (int row = 0; row < List().RowCount(); ++row) {
        const QString done = List().RowText(row, column::kDone);
        if (!seen.done_texts.contains(done)) seen.done_texts << done;
      }
      if (meanwhile) meanwhile(seen);
    });
    watch.start();
    Click(control::kConvert);
    EXPECT_FALSE(Enabled(control::kConvert));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->IsConverting(); }, kConversionTimeoutMs));
    return seen;
  }

  // A ticked row waits: "Convert!" has something to do.
  bool SomethingToConvert() const {
    for (int row = 0; row < List().RowCount(); ++row) {
      if (List().RowImage(row) == kRowChecked && List().RowText(row, column::kDone) == "Waiting") {
        return true;
      }
    }
    return false;
  }

  void ExpectIdleWindow() {
    // Nothing runs, and the progress area says nothing.
    EXPECT_EQ(LabelText(control::kProcessing), "");
    EXPECT_EQ(LabelText(control::kPercent), "");
    EXPECT_EQ(LabelText(control::kPhase), "");
    EXPECT_EQ(Get<QProgressBar>(control::kProgressBar)->value(), 0);
    EXPECT_FALSE(Get(control::kProgressBar)->isVisible());
    EXPECT_FALSE(Get(control::kProgressIcon)->isVisible());
    EXPECT_EQ(Enabled(control::kConvert), SomethingToConvert());
    EXPECT_FALSE(Enabled(control::kCancel));
    EXPECT_TRUE(Enabled(control::kFileList));
    EXPECT_TRUE(window->CommandAction(command::kAddFile)->isEnabled());
    EXPECT_TRUE(window->CommandAction(command::kAddFolder)->isEnabled());
    EXPECT_TRUE(window->CommandAction(command::kClearList)->isEnabled());
    // Nothing runs, so nothing is left to run.
    EXPECT_EQ(StatusPart(1), "");
    EXPECT_EQ(StatusPart(2), "");
  }

  QString StatusPart(int index) const {
    return window->status_bar()->findChild<QLabel*>(QStringLiteral("part%1").arg(index))->text();
  }

 private:
  QByteArray old_tmpdir_;
};

TEST_F(ConversionTest, ConvertsACheckedClipWhileTheWindowShowsItsProgress) {
  Open();
  EXPECT_EQ(Selected(control::kFormat), "Avi");
  AddThroughDialog({Path(Source("avchd.mts", "holiday.mts"))});
  const Sightings seen = ConvertAndWatch();

  EXPECT_EQ(Results(), std::vector<std::string>{"holiday.avi"});
  const ProbedFile result = Probe(results() / "holiday.avi");
  EXPECT_EQ(result.format_name, "avi");
  ASSERT_NE(result.First("video"), nullptr);
  EXPECT_EQ(result.First("video")->width, 320);
  EXPECT_EQ(result.First("video")->height, 240);
  EXPECT_NE(result.First("audio"), nullptr);

  EXPECT_GT(seen.highest_progress, 0);
  EXPECT_TRUE(seen.statistics);
  EXPECT_TRUE(seen.cancel_enabled);
  EXPECT_FALSE(seen.list_disabled);
  EXPECT_FALSE(seen.list_command_disabled);
  EXPECT_FALSE(seen.convert_enabled);
  // The "Done" column showed how far the row was while it converted, and says it is done.
  EXPECT_TRUE(std::any_of(seen.done_texts.begin(), seen.done_texts.end(), [](const QString& text) {
    return text.endsWith(" %") && text != "0 %";
  })) << seen.done_texts.join(" | ").toStdString();
  EXPECT_EQ(List().RowText(0, column::kDone), "Done");
  ExpectIdleWindow();
  EXPECT_TRUE(Enabled(control::kBrowse));  // with "Save here: " the "..." comes back
  EXPECT_TRUE(TemporaryFolderEmpty());
  EXPECT_EQ(List().RowText(0, column::kResult), Path(results() / "holiday.avi"));
  EXPECT_EQ(List().RowText(0, column::kFormat), "Avi");
  EXPECT_EQ(notifications, QStringList{"Tovalin: 1 converted, 0 failed"});
  // The batch's progress shows in the title while it runs, and goes with it.
  EXPECT_TRUE(std::any_of(seen.titles.begin(), seen.titles.end(), [](const QString& title) {
    return title.endsWith(" % - Tovalin V1.1") && !title.startsWith("0 %");
  })) << seen.titles.join(" | ").toStdString();
  EXPECT_TRUE(seen.times_shown);
  EXPECT_EQ(window->windowTitle(), "Tovalin V1.1");
}

// A card's shot split over three files, the third repeating the picture before it.
TEST_F(ConversionTest, AJoinedRowBecomesOneFileWithTheShotsPictures) {
  ASSERT_TRUE(WriteCard(scratch / "card", {{ClipPath("card_sync.mts"), {1.0, 2.0}, 1, ""}}).ok);
  Open();
  source_folder_to_choose = Path(scratch / "card");
  window->RunCommand(command::kAddFolder);
  WaitForFacts();
  ASSERT_EQ(List().RowCount(), 1);
  ConvertAndWatch();

  EXPECT_EQ(Results(), std::vector<std::string>{"00000.avi"});
  const std::optional<MediaEvents> events = FindMediaEvents(results() / "00000.avi");
  ASSERT_TRUE(events);
  EXPECT_EQ(events->pictures, 75);  // 3 s at 25 pictures a second
  EXPECT_TRUE(events->has_sound);
  EXPECT_EQ(List().RowText(0, column::kResult), Path(results() / "00000.avi"));
  EXPECT_TRUE(TemporaryFolderEmpty());
}

TEST_F(ConversionTest, ASecondConvertIsRefusedAndConvertStaysOffBetweenRows) {
  Open();
  AddThroughDialog(
      {Path(Source("anamorphic.mts", "first.mts")), Path(Source("anamorphic.mts", "second.mts"))});
  bool pressed_again = false;
  const Sightings seen = ConvertAndWatch([&](const Sightings&) {
    if (pressed_again) return;
    pressed_again = true;
    window->RunCommand(control::kConvert);
    QTest::keyClick(window.get(), Qt::Key_Return);
  });
  EXPECT_TRUE(pressed_again);
  EXPECT_FALSE(seen.convert_enabled);
  // Each source converted once: a second batch would have numbered its results.
  EXPECT_EQ(Results(), (std::vector<std::string>{"first.avi", "second.avi"}));
  ExpectIdleWindow();
}

TEST_F(ConversionTest, UncheckedRowsAreLeftAloneAndNothingStartsWithoutATickedRow) {
  Open();
  EXPECT_FALSE(Enabled(control::kConvert));
  AddThroughDialog(
      {Path(Source("anamorphic.mts", "left.mts")), Path(Source("anamorphic.mts", "taken.mts"))});
  EXPECT_TRUE(Enabled(control::kConvert));
  Trigger(command::kUnselectAll);
  EXPECT_FALSE(Enabled(control::kConvert));
  Click(control::kConvert);
  EXPECT_FALSE(window->IsConverting());
  EXPECT_TRUE(Results().empty());
  const QRect place = List().RowRect(1);
  QTest::mouseDClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
  // A cancel while nothing runs is forgotten by the next "Convert!".
  QTest::keyClick(window.get(), Qt::Key_Escape);
  ConvertAndWatch();
  EXPECT_EQ(Results(), std::vector<std::string>{"taken.avi"});
  ExpectIdleWindow();
}

TEST_F(ConversionTest, EscAsksBeforeCancellingAndANoLetsTheBatchGoOn) {
  Open();
  AddThroughDialog({Path(Source("anamorphic.mts", "clip.mts"))});
  cancel_answer = false;
  bool pressed = false;
  ConvertAndWatch([&](const Sightings&) {
    if (pressed) return;
    pressed = true;
    QTest::keyClick(window.get(), Qt::Key_Escape);
  });
  EXPECT_TRUE(pressed);
  EXPECT_EQ(cancel_questions, 1);
  EXPECT_EQ(Results(), std::vector<std::string>{"clip.avi"});
  // Once the batch is over, Esc has nothing to ask about.
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_EQ(cancel_questions, 1);
}

TEST_F(ConversionTest, EscAnsweredYesStopsTheBatchAndSaysSoAtOnce) {
  Open();
  AddThroughDialog({Path(Source("avchd.mts", "clip.mts"))});
  QString said_at_once;
  ConvertAndWatch([&](const Sightings& seen) {
    if (!said_at_once.isEmpty() || !seen.statistics) return;
    QTest::keyClick(window.get(), Qt::Key_Escape);
    said_at_once = LabelText(control::kPhase);
  });
  EXPECT_EQ(cancel_questions, 1);
  EXPECT_EQ(said_at_once, "Stopping…");
  EXPECT_EQ(List().RowText(0, column::kDone), "Cancelled");
  EXPECT_EQ(BatchOutcome(), "Cancelled");
  EXPECT_TRUE(TemporaryFolderEmpty());
  ExpectIdleWindow();
}

TEST_F(ConversionTest, CancelStopsTheFileInHandAndEveryLaterOne) {
  Open();
  AddThroughDialog(
      {Path(Source("avchd.mts", "later.mts")), Path(Source("avchd.mts", "first.mts"))});
  bool cancelled = false;
  QString said_at_once;
  ConvertAndWatch([&](const Sightings& seen) {
    if (cancelled || !seen.statistics) return;
    cancelled = true;
    Click(control::kCancel);
    said_at_once = LabelText(control::kPhase);
    EXPECT_FALSE(Enabled(control::kCancel));
  });
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(said_at_once, "Stopping…");
  EXPECT_TRUE(Results().empty());
  EXPECT_TRUE(TemporaryFolderEmpty());
  EXPECT_EQ(List().RowText(0, column::kDone), "Cancelled");
  EXPECT_EQ(List().RowText(1, column::kDone), "Waiting");
  // The later row was never converted with the batch's choices.
  EXPECT_EQ(List().RowText(1, column::kFormat), "");
  ExpectIdleWindow();
  EXPECT_EQ(BatchOutcome(), "Cancelled");
}

TEST_F(ConversionTest, ClosingDuringAConversionAsksAndStopsItCleanlyOnlyOnYes) {
  Open();
  AddThroughDialog(
      {Path(Source("avchd.mts", "second.mts")), Path(Source("avchd.mts", "first.mts"))});
  Click(control::kConvert);
  ASSERT_TRUE(
      QTest::qWaitFor([this] { return LabelText(control::kPhase).startsWith("Statistics: "); },
                      kConversionTimeoutMs));

  stop_answer = false;
  EXPECT_FALSE(window->close());
  EXPECT_EQ(stop_questions, 1);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->IsConverting());
  EXPECT_FALSE(window->status().cancel_batch);
  EXPECT_FALSE(std::filesystem::exists(settings.path) &&
               ReadSetting(settings, "output", "fps") != "");

  stop_answer = true;
  // The window stays until the batch's thread has cleaned up, saying so.
  window->close();
  EXPECT_EQ(stop_questions, 2);
  EXPECT_EQ(LabelText(control::kPhase), "Stopping…");
  EXPECT_TRUE(window->status().cancel_batch);
  EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, kConversionTimeoutMs));
  EXPECT_FALSE(window->IsConverting());
  EXPECT_TRUE(Results().empty());
  EXPECT_TRUE(TemporaryFolderEmpty());
  EXPECT_EQ(ReadSetting(settings, "output", "format"), "Avi");
}

TEST_F(ConversionTest, GoingAwayDuringAConversionStopsItWithoutAsking) {
  Open();
  AddThroughDialog({Path(Source("avchd.mts", "clip.mts"))});
  Click(control::kConvert);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Enabled(control::kCancel); }, kConversionTimeoutMs));
  window.reset();
  EXPECT_EQ(stop_questions, 0);
  EXPECT_TRUE(TemporaryFolderEmpty());
  EXPECT_EQ(ReadSetting(settings, "output", "size"), "320x240");
}

// The list stays a list during a batch: it scrolls and selects, a row the batch has yet to
// take can be removed or moved, new rows join the batch, and the row in hand stays put.
TEST_F(ConversionTest, RowsCanBeAddedRemovedAndMovedWhileABatchRunsAndTheListScrolls) {
  Open();
  window->resize(window->minimumSizeHint());
  QStringList paths{Path(Source("avchd.mts", "a_first.mts")),
                    Path(Source("anamorphic.mts", "b_removed.mts")),
                    Path(Source("anamorphic.mts", "c_moved.mts")),
                    Path(Source("anamorphic.mts", "e_unticked.mts"))};
  // Enough rows that the list scrolls; they are no recordings and enter unticked.
  for (int filler = 10; filler < 24; ++filler) {
    paths << Path(Source("not_media.mts", "z_filler_" + std::to_string(filler) + ".mts"));
  }
  AddThroughDialog(paths);
  const std::filesystem::path late = Source("anamorphic.mts", "d_late.mts");
  const auto row_of = [this](const QString& title) { return Titles().indexOf(title); };
  QStringList converting_order;
  bool changed = false;
  int scrolled_from = -1;
  int scrolled_to = -1;
  bool in_hand_kept = false;
  const Sightings seen = ConvertAndWatch([&](const Sightings&) {
    for (int row = 0; row < List().RowCount(); ++row) {
      const QString title = List().RowText(row, column::kTitle);
      if (List().RowText(row, column::kDone).endsWith(" %") && !converting_order.contains(title)) {
        converting_order << title;
      }
    }
    if (changed || List().RowText(row_of("a_first.mts"), column::kDone) == "Waiting") return;
    changed = true;
    // The row in hand cannot be removed.
    List().setFocus();
    List().SetCurrentRow(row_of("a_first.mts"));
    QTest::keyClick(&List(), Qt::Key_Delete);
    in_hand_kept = row_of("a_first.mts") >= 0;
    // One the batch has yet to take can.
    List().SetCurrentRow(row_of("b_removed.mts"));
    List().RemoveAction()->trigger();
    // One unticked leaves the batch and stays listed.
    List().SetCurrentRow(row_of("e_unticked.mts"));
    QTest::keyClick(&List(), Qt::Key_Space);
    // A file added now joins the batch, and is moved to the top of the list.
    AddThroughDialog({Path(late)});
    List().SetCurrentRow(row_of("d_late.mts"));
    List().MoveCurrentRow(-List().RowCount());
    // The wheel scrolls the list.
    QScrollBar* bar = List().verticalScrollBar();
    bar->setValue(bar->minimum());
    scrolled_from = bar->value();
    const QPointF middle = List().viewport()->rect().center();
    QWheelEvent wheel(middle, List().viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -360),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(List().viewport(), &wheel);
    scrolled_to = bar->value();
  });
  ASSERT_TRUE(changed);
  EXPECT_TRUE(in_hand_kept);
  EXPECT_FALSE(seen.list_disabled);
  EXPECT_FALSE(seen.list_command_disabled);
  EXPECT_GT(scrolled_to, scrolled_from);
  EXPECT_EQ(file_dialogs, 2);
  EXPECT_EQ(Titles().mid(0, 3), QStringList({"d_late.mts", "a_first.mts", "c_moved.mts"}));
  EXPECT_EQ(row_of("b_removed.mts"), -1);
  EXPECT_EQ(List().RowText(row_of("e_unticked.mts"), column::kDone), "Waiting");
  EXPECT_EQ(List().RowText(row_of("e_unticked.mts"), column::kFormat), "");
  EXPECT_EQ(Results(), (std::vector<std::string>{"a_first.avi", "c_moved.avi", "d_late.avi"}));
  // The moved row went before the one it was moved above.
  EXPECT_EQ(converting_order, QStringList({"a_first.mts", "d_late.mts", "c_moved.mts"}));
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(List().RowText(row, column::kDone), "Done") << row;
    EXPECT_EQ(List().RowText(row, column::kFormat), "Avi") << row;
  }
  EXPECT_EQ(BatchOutcome(), "3 converted, 0 failed");
  ExpectIdleWindow();
}

// "Convert!" converts the rows that wait; a done row waits again only when asked, and then
// shows nothing of its last run until the new one reaches it.
TEST_F(ConversionTest, ADoneRowIsNotConvertedAgainByConvertButByConvertAgain) {
  Open();
  AddThroughDialog({Path(Source("anamorphic.mts", "clip.mts"))});
  EXPECT_EQ(List().RowText(0, column::kFormat), "");
  ConvertAndWatch();
  ASSERT_EQ(Results(), std::vector<std::string>{"clip.avi"});
  EXPECT_EQ(List().RowText(0, column::kDone), "Done");
  EXPECT_EQ(List().RowText(0, column::kFormat), "Avi");
  EXPECT_EQ(List().RowText(0, column::kResult), Path(results() / "clip.avi"));

  // Nothing waits: "Convert!" is off.
  EXPECT_FALSE(Enabled(control::kConvert));
  Click(control::kConvert);
  EXPECT_EQ(Results(), std::vector<std::string>{"clip.avi"});
  EXPECT_EQ(BatchOutcome(), "1 converted, 0 failed");
  EXPECT_EQ(List().RowText(0, column::kDone), "Done");

  List().SetCurrentRow(0);
  ASSERT_TRUE(List().ConvertAgainAction()->isEnabled());
  List().ConvertAgainAction()->trigger();
  EXPECT_EQ(List().RowText(0, column::kDone), "Waiting");
  EXPECT_EQ(List().RowText(0, column::kResult), "");
  EXPECT_EQ(List().RowText(0, column::kFormat), "");
  EXPECT_FALSE(List().ConvertAgainAction()->isEnabled());
  ConvertAndWatch();
  EXPECT_EQ(Results().size(), 2u);
  EXPECT_EQ(BatchOutcome(), "1 converted, 0 failed");
  EXPECT_EQ(List().RowText(0, column::kDone), "Done");
}

// Enter typed into any field, after a batch or before one, starts nothing: only "Convert!".
TEST_F(ConversionTest, EnterInAFieldStartsNoBatch) {
  // At the video bit rate, so that both its box and the quality's take text.
  WriteSettings("[output]\npath=" + results().string() +
                "\nsavemode=1\nformat=MP4 H.264\nsize=320x240\naudiobitrate=64\nquality=0\n");
  Open();
  AddThroughDialog({Path(Source("anamorphic.mts", "clip.mts"))});
  for (int id : {control::kVideoBitRate, control::kQuality, control::kOutputFolder,
                 control::kFormat, control::kSize, control::kFrameRate, control::kAudioBitRate,
                 control::kAspect, control::kDeinterlace, control::kFileList}) {
    SCOPED_TRACE(id);
    QWidget* field = Get(id);
    ASSERT_TRUE(field->isEnabled());
    field->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(field); edit && !edit->isReadOnly()) {
      QTest::keyClicks(edit, "12");
    }
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_FALSE(window->IsConverting());
  }
  EXPECT_TRUE(Results().empty());
  EXPECT_EQ(List().RowText(0, column::kDone), "Waiting");
}

TEST_F(ConversionTest, TheStatusBarCountsConvertedAndFailedRowsOfEachBatch) {
  Open();
  EXPECT_EQ(BatchOutcome(), "");
  AddThroughDialog(
      {Path(Source("not_media.mts", "broken.mts")), Path(Source("anamorphic.mts", "good.mts"))});
  Trigger(command::kSelectAll);
  ConvertAndWatch();
  EXPECT_EQ(Results(), std::vector<std::string>{"good.avi"});
  EXPECT_EQ(BatchOutcome(), "1 converted, 1 failed: see the list");

  // Nothing ticked waits: no batch, and the last one's outcome stays.
  Trigger(command::kUnselectAll);
  EXPECT_FALSE(Enabled(control::kConvert));
  Click(control::kConvert);
  EXPECT_EQ(BatchOutcome(), "1 converted, 1 failed: see the list");
}

// No row waits for a click: a file that fails says why on its own row and the next goes on.
TEST_F(ConversionTest, AFailedRowCarriesItsReasonAndTheBatchGoesOnWithoutAClick) {
  Open();
  AddThroughDialog({Path(Source("anamorphic.mts", "c_good.mts")),
                    Path(Source("not_media.mts", "b_broken.mts")),
                    Path(Source("anamorphic.mts", "a_good.mts"))});
  EXPECT_EQ(Titles(), QStringList({"a_good.mts", "b_broken.mts", "c_good.mts"}));
  Trigger(command::kSelectAll);
  const Sightings seen = ConvertAndWatch();
  EXPECT_FALSE(seen.dialog_opened);
  EXPECT_EQ(Results(), (std::vector<std::string>{"a_good.avi", "c_good.avi"}));
  EXPECT_EQ(List().RowText(1, column::kDone), "Failed: not an AVCHD/transport-stream recording");
  EXPECT_EQ(List().RowToolTip(1, column::kDone), "Failed: not an AVCHD/transport-stream recording");
  EXPECT_EQ(List().RowText(1, column::kResult), "");
  for (int row : {0, 2}) {
    EXPECT_EQ(List().RowText(row, column::kDone), "Done") << row;
    EXPECT_EQ(DecodeErrors(List().RowText(row, column::kResult).toStdString()), "") << row;
  }
  EXPECT_EQ(BatchOutcome(), "2 converted, 1 failed: see the list");
  EXPECT_EQ(notifications, QStringList{"Tovalin: 2 converted, 1 failed: see the list"});
  EXPECT_TRUE(TemporaryFolderEmpty());
}

// The row keeps what the libraries said while it converted; its log opens in a window that
// holds nothing up.
TEST_F(ConversionTest, AConvertedRowShowsTheLibrariesLogOnRequest) {
  InstallLibraryLog();
  Open();
  AddThroughDialog({Path(Source("avchd.mts", "holiday.mts"))});
  List().SetCurrentRow(0);
  EXPECT_FALSE(List().ShowLogAction()->isEnabled());
  ConvertAndWatch();
  List().SetCurrentRow(0);
  ASSERT_TRUE(List().ShowLogAction()->isEnabled());
  List().ShowLogAction()->trigger();
  QDialog* view = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->windowTitle() == "Log of holiday.mts") view = qobject_cast<QDialog*>(widget);
  }
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->isModal());
  const auto* text = view->findChild<QPlainTextEdit*>();
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->isReadOnly());
  EXPECT_TRUE(text->toPlainText().contains("Output #0, avi"));
  view->close();
}

// A batch whose results cannot fit is refused before any work, saying how much it needs.
TEST_F(ConversionTest, ABatchThatCannotFitIsRefusedBeforeItStarts) {
  TakeEveryFileForARecording();
  probe_answer = 2'000'000'000;  // seconds: no disk holds that
  Open();
  const std::filesystem::path clip = Source("anamorphic.mts", "clip.mts");
  // Sparse: the estimate believes no longer a recording than its bytes could hold.
  std::filesystem::resize_file(clip, std::uintmax_t{1} << 42);
  AddThroughDialog({Path(clip)});
  EXPECT_FALSE(List().RowText(0, column::kEstimate).isEmpty());
  Click(control::kConvert);
  EXPECT_FALSE(window->IsConverting());
  const QString told = BatchOutcome();
  EXPECT_TRUE(told.startsWith("Not started: needs about ")) << told.toStdString();
  EXPECT_TRUE(told.contains(" free in " + Path(results()))) << told.toStdString();
  EXPECT_TRUE(Results().empty());
}

// At constant quality the estimate comes from a sample converted beside the window, which
// lists the file at once and shows "…" until the sample is done; the sample leaves nothing.
TEST_F(ConversionTest, TheConstantQualityEstimateArrivesWithoutHoldingTheWindow) {
  WriteSettings("[output]\npath=" + results().string() +
                "\nsavemode=1\nformat=MP4 H.264\nsize=320x240\naudiobitrate=64\n"
                "[general]\nfirstlaunch=1\n");
  Open();
  ASSERT_EQ(Selected(control::kFormat), "MP4 H.264");
  Get<QLineEdit>(control::kVideoBitRate)->setText("0");
  AddThroughDialog({Path(Source("avchd.mts", "clip.mts"))});
  EXPECT_EQ(List().RowText(0, column::kEstimate), "…");
  ASSERT_TRUE(QTest::qWaitFor([this] { return List().RowText(0, column::kEstimate) != "…"; },
                              kConversionTimeoutMs));
  const QString estimate = List().RowText(0, column::kEstimate);
  EXPECT_TRUE(estimate.endsWith(" KB") || estimate.endsWith(" MB")) << estimate.toStdString();
  EXPECT_TRUE(TemporaryFolderEmpty());
}

// What a row is converted to is settled when its batch starts: the option controls are off
// while it runs, and a change made to them anyway reaches no row of the batch.
TEST_F(ConversionTest, AFormatChangedDuringABatchLeavesEveryRowOfItAsItWas) {
  Open();
  AddThroughDialog(
      {Path(Source("anamorphic.mts", "first.mts")), Path(Source("anamorphic.mts", "second.mts"))});
  bool changed = false;
  bool options_enabled = false;
  ConvertAndWatch([&](const Sightings& seen) {
    for (int id : {control::kFormat, control::kSize, control::kFrameRate, control::kVideoBitRate,
                   control::kAudioBitRate, control::kAspect, control::kDeinterlace}) {
      options_enabled |= Enabled(id);
    }
    options_enabled |= window->CommandAction(command::kFirstPreset)->isEnabled();
    if (changed || !seen.statistics) return;
    changed = true;
    Get<QComboBox>(control::kFormat)->setCurrentText("MPG2");
    Get<QComboBox>(control::kSize)->setCurrentText("720x576");
  });
  EXPECT_TRUE(changed);
  EXPECT_FALSE(options_enabled);
  EXPECT_EQ(Results(), (std::vector<std::string>{"first.avi", "second.avi"}));
  for (int row = 0; row < 2; ++row) EXPECT_EQ(List().RowText(row, column::kFormat), "Avi");
  EXPECT_EQ(Probe(results() / "second.avi").First("video")->width, 320);
  EXPECT_TRUE(Enabled(control::kFormat));
  EXPECT_TRUE(window->CommandAction(command::kFirstPreset)->isEnabled());
}

// Quit pressed during the last file, the question left open until the batch has ended on its
// own, then answered: nothing is left to stop, so either answer closes the window.
TEST_F(ConversionTest, ABatchThatEndsWhileTheQuitQuestionIsOpenLeavesNothingToStop) {
  for (const bool answer : {true, false}) {
    SCOPED_TRACE(answer ? "Yes" : "No");
    std::filesystem::remove_all(results());
    std::filesystem::create_directories(results());
    std::filesystem::remove(scratch / "clip.mts");
    stop_questions = 0;
    Open();
    AddThroughDialog({Path(Source("anamorphic.mts", "clip.mts"))});
    Click(control::kConvert);
    ASSERT_TRUE(window->IsConverting());
    while_asked = [this] {
      EXPECT_TRUE(
          QTest::qWaitFor([this] { return !window->IsConverting(); }, kConversionTimeoutMs));
    };
    stop_answer = answer;
    window->close();
    EXPECT_EQ(stop_questions, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->IsConverting());
    EXPECT_EQ(Results(), std::vector<std::string>{"clip.avi"});
    EXPECT_EQ(BatchOutcome(), "1 converted, 0 failed");
    // The option keys were saved as the window went.
    EXPECT_EQ(ReadSetting(settings, "output", "format"), "Avi");
    EXPECT_EQ(ReadSetting(settings, "output", "size"), "320x240");
    while_asked = {};
    window.reset();
  }
}

TEST_F(ConversionTest, TheDesktopsQuitQuestionClosesItselfWhenTheBatchEnds) {
  Open();
  AddThroughDialog({Path(Source("anamorphic.mts", "clip.mts"))});
  Click(control::kConvert);
  ASSERT_TRUE(window->IsConverting());
  // Should the question stay, it is answered No after a while, and the test fails.
  QTimer give_up;
  give_up.setSingleShot(true);
  QObject::connect(&give_up, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  give_up.start(kConversionTimeoutMs);
  bool asked = false;
  QTimer::singleShot(0, [&] { asked = QApplication::activeModalWidget() != nullptr; });
  const bool stop = DesktopServices().confirm_stop(window.get());
  EXPECT_TRUE(give_up.isActive());
  EXPECT_TRUE(asked);
  EXPECT_FALSE(stop);
  EXPECT_FALSE(window->IsConverting());
  EXPECT_EQ(Results(), std::vector<std::string>{"clip.avi"});
}

TEST_F(ConversionTest, AQuitSignalClosesWithoutAskingAndStopsTheBatchCleanly) {
  Open();
  AddThroughDialog({Path(Source("avchd.mts", "clip.mts"))});
  Click(control::kConvert);
  ASSERT_TRUE(
      QTest::qWaitFor([this] { return LabelText(control::kPhase).startsWith("Statistics: "); },
                      kConversionTimeoutMs));
  window->CloseWithoutAsking();
  EXPECT_EQ(stop_questions, 0);
  EXPECT_EQ(LabelText(control::kPhase), "Stopping…");
  EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, kConversionTimeoutMs));
  EXPECT_FALSE(window->IsConverting());
  EXPECT_TRUE(Results().empty());
  EXPECT_TRUE(TemporaryFolderEmpty());
  EXPECT_EQ(ReadSetting(settings, "output", "format"), "Avi");
}

TEST_F(ConversionTest, AQuitSignalWhileTheQuitQuestionIsOpenClosesTheWindow) {
  Open();
  AddThroughDialog({Path(Source("avchd.mts", "clip.mts"))});
  Click(control::kConvert);
  ASSERT_TRUE(window->IsConverting());
  while_asked = [this] { window->CloseWithoutAsking(); };
  stop_answer = false;
  window->close();
  EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, kConversionTimeoutMs));
  EXPECT_FALSE(window->IsConverting());
  EXPECT_TRUE(Results().empty());
  EXPECT_TRUE(TemporaryFolderEmpty());
  EXPECT_EQ(ReadSetting(settings, "output", "format"), "Avi");
}

}  // namespace
