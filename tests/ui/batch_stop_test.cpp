// Stopping a batch of a slow encoder at full size: whichever way the stop is asked for, the
// conversion has ended and cleaned up within a second, and the window's thread answers all the
// while. The longest gap between the ticks of a 10 ms timer on the window's thread is what the
// user would feel as a frozen window.

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <set>

#include "support/time_bounds.h"
#include "ui/quit_signals.h"
#include "window_fixture.h"

namespace {

constexpr int kStartTimeoutMs = 120000;
// The window's aim: stopped within a second, its thread never held up over 100 ms.
constexpr qint64 kStopBoundMs = 1000;
constexpr qint64 kStallBoundMs = 100;

enum class StopWay { kCancel, kQuit, kSignalWithADialogOpen };

struct StopCase {
  const char* format;
  StopWay way;
  const char* name;
};

void PrintTo(const StopCase& test, std::ostream* out) {
  *out << test.name;
}

// The longest time between two ticks of a timer on the window's thread, from now on.
class StallMeter {
 public:
  StallMeter() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout,
                     [this] { longest_ = std::max(longest_, since_tick_.restart()); });
    since_tick_.start();
    timer_.start();
  }
  qint64 Longest() const { return std::max(longest_, since_tick_.elapsed()); }

 private:
  QTimer timer_;
  QElapsedTimer since_tick_;
  qint64 longest_ = 0;
};

std::set<pid_t> ThreadIds() {
  std::set<pid_t> ids;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return ids;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ids.insert(static_cast<pid_t>(std::atoi(entry->d_name)));
  }
  closedir(tasks);
  return ids;
}

class BatchStopTest : public WindowTest, public ::testing::WithParamInterface<StopCase> {
 protected:
  BatchStopTest() {
    std::filesystem::create_directories(temporary());
    old_tmpdir_ = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(temporary().string()));
    std::filesystem::create_directories(results());
    // At the video bit rate (quality 0) the estimate needs no sample: no encoder of the
    // estimate's runs beside the batch's, and what is measured is the batch's alone.
    WriteSettings("[output]\npath=" + results().string() +
                  "\nsavemode=1\nformat=" + GetParam().format +
                  "\nsize=1920x1080\nvideobitrate=9000\naudiobitrate=128\nquality=0\n");
  }
  ~BatchStopTest() override {
    window.reset();
    if (old_tmpdir_.isNull()) {
      qunsetenv("TMPDIR");
    } else {
      qputenv("TMPDIR", old_tmpdir_);
    }
  }

  std::filesystem::path temporary() const { return scratch / "temporary"; }
  std::filesystem::path results() const { return scratch / "results"; }
  bool Empty(const std::filesystem::path& folder) const {
    return std::filesystem::is_empty(folder);
  }

 private:
  QByteArray old_tmpdir_;
};

// The signal goes to the watcher's thread alone: the test program's other threads do not block
// it, and any of them would take a signal sent to the whole process.
class SignalToWatcher {
 public:
  explicit SignalToWatcher(MainWindow& window) {
    sigset_t quit_set;
    sigemptyset(&quit_set);
    sigaddset(&quit_set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &quit_set, &old_mask_);
    const std::set<pid_t> before = ThreadIds();
    watcher_.emplace(&window, [&window] { window.QuitNow(); });
    for (pid_t id : ThreadIds()) {
      if (!before.contains(id)) watcher_thread_ = id;
    }
  }
  ~SignalToWatcher() {
    watcher_.reset();
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  bool Send() const {
    return watcher_thread_ > 0 && syscall(SYS_tgkill, getpid(), watcher_thread_, SIGTERM) == 0;
  }

 private:
  sigset_t old_mask_{};
  std::optional<QuitSignalWatcher> watcher_;
  pid_t watcher_thread_ = 0;
};

TEST_P(BatchStopTest, EndsAndCleansUpWithinASecondWhileTheWindowAnswers) {
  const StopCase& test = GetParam();
  MainWindow& shown = Open();
  std::filesystem::copy_file(ClipPath("avchd.mts"), scratch / "clip.mts");
  AddThroughDialog({Path(scratch / "clip.mts")});
  std::optional<SignalToWatcher> signal;
  if (test.way == StopWay::kSignalWithADialogOpen) signal.emplace(shown);

  StallMeter stalls;
  Click(control::kConvert);
  ASSERT_TRUE(shown.IsConverting());
  // Stopped once the encoder is at work on the pictures.
  ASSERT_TRUE(QTest::qWaitFor(
      [this] { return LabelText(control::kPhase).startsWith("Statistics: "); }, kStartTimeoutMs));

  QElapsedTimer since_asked;
  QString said;
  switch (test.way) {
    case StopWay::kCancel:
      since_asked.start();
      Click(control::kCancel);
      said = LabelText(control::kPhase);
      break;
    case StopWay::kQuit:
      since_asked.start();
      window->RunCommand(command::kQuit);
      said = LabelText(control::kPhase);
      break;
    case StopWay::kSignalWithADialogOpen: {
      // A dialog of the window's, open while the signal comes, as the desktop's own would be.
      QMessageBox box(QMessageBox::Information, shown.windowTitle(), QStringLiteral("Open"),
                      QMessageBox::Ok, &shown);
      QTimer::singleShot(50, [&] {
        since_asked.start();
        EXPECT_TRUE(signal->Send());
      });
      QTimer::singleShot(kStartTimeoutMs, &box, &QMessageBox::accept);
      EXPECT_EQ(box.exec(), QDialog::Rejected);  // closed by the quit, not by the timeout
      said = LabelText(control::kPhase);
      break;
    }
  }
  EXPECT_EQ(said, "Stopping…");
  const bool closes = test.way != StopWay::kCancel;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !shown.IsConverting() && (!closes || !shown.isVisible()); }, kStartTimeoutMs));
  const qint64 stop_ms = since_asked.elapsed();
  const qint64 stall_ms = stalls.Longest();
  RecordProperty("stop_ms", static_cast<int>(stop_ms));
  RecordProperty("longest_stall_ms", static_cast<int>(stall_ms));
  std::printf("%s: stopped in %lld ms, longest stall of the window's thread %lld ms\n", test.name,
              static_cast<long long>(stop_ms), static_cast<long long>(stall_ms));
  if (kTimeBoundsHold) {
    EXPECT_LT(stop_ms, kStopBoundMs);
    EXPECT_LT(stall_ms, kStallBoundMs);
  }
  EXPECT_TRUE(Empty(temporary()));
  EXPECT_EQ(shown.isVisible(), !closes);
  EXPECT_EQ(List().RowText(0, column::kDone), "Cancelled");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BatchStopTest,
    ::testing::Values(StopCase{"MP4 H.265", StopWay::kCancel, "H265_Cancel"},
                      StopCase{"MP4 H.265", StopWay::kQuit, "H265_Quit"},
                      StopCase{"MP4 H.265", StopWay::kSignalWithADialogOpen, "H265_Sigterm"},
                      StopCase{"MKV AV1", StopWay::kCancel, "AV1_Cancel"},
                      StopCase{"MKV AV1", StopWay::kQuit, "AV1_Quit"},
                      StopCase{"MKV AV1", StopWay::kSignalWithADialogOpen, "AV1_Sigterm"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
