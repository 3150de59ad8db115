// What a done row offers (its result played, or shown in its folder), stopping a batch after
// the row in hand, and what the desktop hears of a batch: its progress on the task bar and a
// notification whose button shows the result.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QProcess>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>

#include "batch/pending_rows.h"
#include "ui/desktop_bus.h"
#include "ui/result_notification.h"
#include "window_fixture.h"

namespace {

// Two minutes, for batches that convert real clips.
constexpr int kBatchTimeoutMs = 120000;

class ResultActionsTest : public WindowTest {
 protected:
  // The results folder is made before the settings name it as the output path, and savemode,
  // format and size are fixed for every test here.
  ResultActionsTest() {
    std::filesystem::create_directories(results());
    WriteSettings("[output]\npath=" + results().string() +
                  "\nsavemode=1\nformat=Avi\nsize=320x240\nvideobitrate=400\n"
                  "[general]\nfirstlaunch=1\n");
  }

  std::filesystem::path results() const { return scratch / "results"; }

  // Copies a clip under a new name, so several rows can come from one clip and each gets a result
  // of its own, such as a_good.avi.
  QString Source(const std::string& clip, const std::string& name) {
    std::filesystem::copy_file(ClipPath(clip), scratch / name);
    return Path(scratch / name);
  }

  // ASSERT inside a void helper only returns from the helper; the calling test goes on after a
  // timeout.
  void ConvertAll() {
    Click(control::kConvert);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->IsConverting(); }, kBatchTimeoutMs));
  }

  // The actions a row's menu offers, enabled or not.
  struct Offers {
    bool play;
    bool show_in_folder;
    bool stop_after;
  };
  // Selects the row first, because the menu's actions follow the current row.
  Offers OffersOf(int row) {
    List().SetCurrentRow(row);
    return {List().PlayAction()->isEnabled(), List().ShowInFolderAction()->isEnabled(),
            List().StopAfterAction()->isEnabled()};
  }
};

TEST_F(ResultActionsTest, OnlyADoneRowPlaysAndShowsItsResult) {
  Open();
  AddThroughDialog({Source("card_shot.mts", "a_good.mts"), Source("not_media.mts", "b_bad.mts"),
                    Source("card_shot.mts", "c_later.mts")});
  // Row 2 is unchecked and stays out of the batch, so it is still waiting afterwards.
  List().SetRowImage(2, kRowUnchecked);
  for (int row = 0; row < 3; ++row) {
    const Offers waiting = OffersOf(row);
    EXPECT_FALSE(waiting.play || waiting.show_in_folder || waiting.stop_after) << row;
  }
  // Row 1 is not_media.mts; it fails, and its Done text starts with "Failed".
  List().SetRowImage(1, kRowChecked);  // converted anyway, it fails
  ConvertAll();
  ASSERT_EQ(List().RowText(1, column::kDone).left(6), "Failed");
  const QString result = Path(results() / "a_good.avi");
  // The result is named after the copied source with the format's extension: a_good.mts gives
  // results/a_good.avi.
  ASSERT_EQ(List().RowText(0, column::kResult), result);

  const Offers done = OffersOf(0);
  EXPECT_TRUE(done.play);
  EXPECT_TRUE(done.show_in_folder);
  EXPECT_FALSE(done.stop_after);
  for (int row : {1, 2}) {
    const Offers other = OffersOf(row);
    EXPECT_FALSE(other.play || other.show_in_folder || other.stop_after) << row;
  }

  List().SetCurrentRow(0);
  // Playing opens the result as a local file URL, recorded in opened_pages.
  List().PlayAction()->trigger();
  ASSERT_EQ(opened_pages.size(), 1u);
  EXPECT_EQ(opened_pages[0], QUrl::fromLocalFile(result));

  // When the file manager answers, the item goes to shown_items and no page is opened.
  List().ShowInFolderAction()->trigger();
  EXPECT_EQ(shown_items, QStringList{result});
  EXPECT_EQ(opened_pages.size(), 1u) << "the file manager showed it";
  // Without a file manager that shows items, the folder opens.
  file_manager_answers = false;
  List().ShowInFolderAction()->trigger();
  ASSERT_EQ(opened_pages.size(), 2u);
  EXPECT_EQ(opened_pages[1], QUrl::fromLocalFile(Path(results())));
}

TEST_F(ResultActionsTest, ADoubleClickOnADoneRowPlaysItAndElsewhereStillTicks) {
  Open();
  AddThroughDialog({Source("card_shot.mts", "a.mts"), Source("card_shot.mts", "b.mts")});
  List().SetRowImage(1, kRowUnchecked);
  ConvertAll();
  // Row 0 is done and row 1 was unchecked; one double-click on each should play only row 0 and
  // tick row 1.
  for (int row : {0, 1}) {
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, Qt::NoModifier,
                       List().RowRect(row).center());
  }
  ASSERT_EQ(opened_pages.size(), 1u);
  EXPECT_EQ(opened_pages[0], QUrl::fromLocalFile(Path(results() / "a.avi")));
  // A double-click on a done row plays it and leaves its tick as it was.
  EXPECT_EQ(List().RowImage(0), kRowChecked);
  EXPECT_EQ(List().RowImage(1), kRowChecked) << "a waiting row toggles as before";
}

TEST_F(ResultActionsTest, StopAfterThisOneEndsTheBatchWithTheRowInHandAndLeavesTheNextWaiting) {
  Open();
  AddThroughDialog({Source("long.mts", "a.mts"), Source("card_shot.mts", "b.mts")});
  Click(control::kConvert);
  // Stop-after is enabled only on the row being converted, so this waits until row 0 is in hand.
  ASSERT_TRUE(QTest::qWaitFor([this] { return OffersOf(0).stop_after; }, kBatchTimeoutMs));
  EXPECT_FALSE(OffersOf(1).stop_after);
  List().SetCurrentRow(0);
  List().StopAfterAction()->trigger();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !window->IsConverting(); }, kBatchTimeoutMs));
  EXPECT_EQ(List().RowText(0, column::kDone), "Done");
  EXPECT_EQ(List().RowText(1, column::kDone), "Waiting");
  EXPECT_FALSE(std::filesystem::exists(results() / "b.avi"));
  // The outcome counts only the row that ran: one converted, none failed.
  EXPECT_EQ(BatchOutcome(), "1 converted, 0 failed");
  // The row left waits for the next batch.
  ConvertAll();
  EXPECT_TRUE(std::filesystem::exists(results() / "b.avi"));
}

// Builds queued rows that carry only an id, in the given order.
std::vector<QueuedRow> RowsOf(std::initializer_list<int> ids) {
  std::vector<QueuedRow> rows;
  for (int id : ids) {
    rows.emplace_back();
    rows.back().id = id;
  }
  return rows;
}

// StopAfterTaken keeps Take empty even after the rows are replaced, while Withdraw still finds row
// 2 in the new list.
TEST(PendingRowsTest, AfterStopAfterTakenNoRowIsTakenThoughRowsAreReplaced) {
  PendingRows rows(RowsOf({1, 2}));
  ASSERT_EQ(rows.Take()->id, 1);
  rows.StopAfterTaken();
  EXPECT_FALSE(rows.Take());
  rows.Replace(RowsOf({2, 3}));
  EXPECT_FALSE(rows.Take());
  EXPECT_TRUE(rows.Withdraw(2));
}

TEST_F(ResultActionsTest, TheTaskBarShowsTheBatchsProgressAndTheNotificationItsResult) {
  Open();
  AddThroughDialog({Source("card_shot.mts", "a.mts")});
  ConvertAll();
  // Each entry is an optional fraction: values between 0 and 1 during the batch, then an empty one
  // when the progress is taken off.
  ASSERT_GE(task_bar_progress.size(), 1u);
  EXPECT_FALSE(task_bar_progress.back()) << "taken off when the batch ends";
  for (size_t shown = 0; shown + 1 < task_bar_progress.size(); ++shown) {
    ASSERT_TRUE(task_bar_progress[shown]);
    EXPECT_GE(*task_bar_progress[shown], 0.0);
    EXPECT_LE(*task_bar_progress[shown], 1.0);
  }
  // The summary is the application name, a colon, and the batch outcome.
  EXPECT_EQ(notifications, QStringList{"Tovalin: 1 converted, 0 failed"});
  EXPECT_EQ(notified_results, QStringList{Path(results() / "a.avi")});
}

TEST(DesktopBusMessagesTest, SayWhatTheDesktopsServicesExpect) {
  // The path goes out as a file URL, so the space in "My clip.avi" becomes %20.
  const QDBusMessage show = ShowItemsMessage(QStringLiteral("/v/My clip.avi"));
  EXPECT_EQ(show.service(), "org.freedesktop.FileManager1");
  EXPECT_EQ(show.path(), "/org/freedesktop/FileManager1");
  EXPECT_EQ(show.member(), "ShowItems");
  ASSERT_EQ(show.arguments().size(), 2);
  EXPECT_EQ(show.arguments()[0].toStringList(), QStringList{"file:///v/My%20clip.avi"});

  // 0.37 sets progress-visible true with progress 0.37; an empty optional sets visible false and
  // progress 0.0.
  for (const std::optional<double>& progress :
       {std::optional<double>(0.37), std::optional<double>()}) {
    const QDBusMessage update = LauncherProgressMessage(QStringLiteral("tovalin"), progress);
    EXPECT_EQ(update.type(), QDBusMessage::SignalMessage);
    EXPECT_EQ(update.interface(), "com.canonical.Unity.LauncherEntry");
    EXPECT_EQ(update.member(), "Update");
    ASSERT_EQ(update.arguments().size(), 2);
    EXPECT_EQ(update.arguments()[0].toString(), "application://tovalin.desktop");
    const QVariantMap properties = update.arguments()[1].toMap();
    EXPECT_EQ(properties.value("progress-visible").toBool(), progress.has_value());
    EXPECT_DOUBLE_EQ(properties.value("progress").toDouble(), progress.value_or(0.0));
  }

  // Argument 5 of the eight Notify arguments is the actions list of key and label pairs; with an
  // empty result path the list stays empty, so no button is offered.
  const QDBusMessage with = ResultNotifyMessage("Tovalin", "1 converted", "/v/a.avi");
  ASSERT_EQ(with.arguments().size(), 8);
  EXPECT_EQ(with.arguments()[5].toStringList(), (QStringList{"show-in-folder", "Show in Folder"}));
  EXPECT_TRUE(
      ResultNotifyMessage("Tovalin", "Cancelled", "").arguments()[5].toStringList().isEmpty());
}

}  // namespace
