// The window program on a desktop session of the test's own (a private X server, a window
// manager and a private session bus), as a user's desktop runs it: one window per session, the
// desktop's notification at the end of a batch, and a quit signal in the middle of one.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <QtTest/QTest>
#include <chrono>
#include <filesystem>
#include <optional>

#include "support/desktop_session.h"
#include "window_program.h"

namespace {

using namespace std::chrono_literals;

// Where the window serves its object, as a desktop script would spell it.
constexpr char kWindowName[] = "example.tovalin.Tovalin";
constexpr char kWindowPath[] = "/example/tovalin/Tovalin";
constexpr char kConnectionName[] = "the test's desktop";

QString Text(const std::filesystem::path& path) {
  return QString::fromStdString(path.string());
}

}  // namespace

// The desktop's notification service, as far as the window uses it: what it was told.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  QStringList told;  // "summary: body"

 public slots:
  Q_SCRIPTABLE uint Notify(const QString& /*app_name*/, uint /*replaces_id*/,
                           const QString& /*app_icon*/, const QString& summary, const QString& body,
                           const QStringList& /*actions*/, const QVariantMap& /*hints*/,
                           int /*expire_timeout*/) {
    told << summary + QStringLiteral(": ") + body;
    return static_cast<uint>(told.size());
  }
};

namespace {

class WindowSessionTest : public WindowProgramFixture {
 protected:
  // The test's own end of the bus needs an application to deliver calls to the fake service.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "window_session_tests";
    static char* argv[] = {name, nullptr};
    application_ = new QCoreApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete application_;
    application_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(session_.ready()) << "no desktop of our own: Xvfb, openbox or dbus-daemon missing";
    bus_ = QDBusConnection::connectToBus(QString::fromStdString(session_.bus()),
                                         QString::fromLatin1(kConnectionName));
    ASSERT_TRUE(bus_.isConnected());
  }
  void TearDown() override {
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnectionName));
  }

  DesktopAddresses desktop() const { return {session_.display(), session_.bus()}; }

  bool WindowHoldsTheName() {
    return bus_.interface()->isServiceRegistered(QString::fromLatin1(kWindowName));
  }

  // One of the window's lists of paths, asked for on the bus.
  QStringList AskWindow(const char* method) {
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kWindowName), QString::fromLatin1(kWindowPath),
        QString::fromLatin1(kWindowName), QString::fromLatin1(method));
    return bus_.call(call, QDBus::Block, 5000).arguments().value(0).toStringList();
  }

  // Sends SIGTERM and expects a clean end.
  static void Close(WindowProgram& program) {
    kill(program.pid(), SIGTERM);
    const std::optional<int> status = program.WaitForEnd(5s);
    ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  }

  DesktopSession session_;
  QDBusConnection bus_{QString()};
  static QCoreApplication* application_;
};

QCoreApplication* WindowSessionTest::application_ = nullptr;

TEST_F(WindowSessionTest, ASecondTovalinHandsItsFilesToTheOpenWindowAndEndsAtOnce) {
  WriteQuickSettings();
  const std::filesystem::path first = working() / "first.mts";
  std::filesystem::copy_file(ClipPath("card_shot.mts"), first);
  const std::filesystem::path elsewhere = scratch / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::copy_file(ClipPath("card_shot.mts"), elsewhere / "second.mts");
  std::filesystem::copy_file(ClipPath("not_media.mts"), elsewhere / "notes.MTS");

  WindowProgram window(working(), home(), config_home(), {first.string()}, desktop());
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowHoldsTheName(); }, 30000))
      << "the window never took its name on the bus";

  // Relative paths, one of them to the file the window lists already, and one given twice.
  WindowProgram second(elsewhere, home(), config_home(),
                       {"second.mts", "../started here/first.mts", "notes.MTS", "second.mts"},
                       desktop());
  const std::optional<int> status = second.WaitForEnd(10s);
  ASSERT_TRUE(status.has_value()) << "the second tovalin opened a window of its own";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

  const QStringList listed{Text(first), Text(elsewhere / "second.mts"),
                           Text(elsewhere / "notes.MTS")};
  EXPECT_TRUE(QTest::qWaitFor([&] { return AskWindow("ListedFiles") == listed; }, 10000))
      << AskWindow("ListedFiles").join(QStringLiteral(", ")).toStdString();
  // The file that is no recording is unticked once its facts have been read.
  const QStringList ticked{Text(first), Text(elsewhere / "second.mts")};
  EXPECT_TRUE(QTest::qWaitFor([&] { return AskWindow("TickedFiles") == ticked; }, 10000))
      << AskWindow("TickedFiles").join(QStringLiteral(", ")).toStdString();
  EXPECT_FALSE(window.WaitForEnd(0ms).has_value()) << "the first window went away";
  Close(window);
}

TEST_F(WindowSessionTest, AWindowThatDoesNotAnswerLeavesTheSecondTovalinAWindowOfItsOwn) {
  WriteQuickSettings();
  std::filesystem::copy_file(ClipPath("card_shot.mts"), working() / "clip.mts");
  WindowProgram window(working(), home(), config_home(), {}, desktop());
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowHoldsTheName(); }, 30000));
  kill(window.pid(), SIGSTOP);

  // Settings of its own, written when its window closes.
  const std::filesystem::path own_config = scratch / "own config";
  WriteFile(own_config / "tovalin" / "config.ini", "[general]\nfirstlaunch=1\n");
  WindowProgram second(working(), home(), own_config, {"clip.mts"}, desktop());
  EXPECT_FALSE(second.WaitForEnd(7s).has_value()) << "the second tovalin did not stay";
  Close(second);
  EXPECT_NE(FileText(own_config / "tovalin" / "config.ini").find("format="), std::string::npos);
  kill(window.pid(), SIGCONT);
  Close(window);
}

TEST_F(WindowSessionTest, ConvertGivenToASecondTovalinConvertsJustItsFilesInTheOpenWindow) {
  WriteQuickSettings();
  std::filesystem::copy_file(ClipPath("card_shot.mts"), working() / "listed.mts");
  std::filesystem::copy_file(ClipPath("card_shot.mts"), working() / "handed.mts");
  WindowProgram window(working(), home(), config_home(), {"listed.mts"}, desktop());
  ASSERT_TRUE(QTest::qWaitFor([&] { return WindowHoldsTheName(); }, 30000));

  WindowProgram second(working(), home(), config_home(), {"--convert", "handed.mts"}, desktop());
  const std::optional<int> status = second.WaitForEnd(10s);
  ASSERT_TRUE(status.has_value()) << "the second tovalin opened a window of its own";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

  ASSERT_TRUE(
      QTest::qWaitFor([&] { return std::filesystem::exists(results() / "handed.avi"); }, 60000));
  // The row that sat the batch out is ticked again once it has ended.
  const QStringList both{Text(working() / "listed.mts"), Text(working() / "handed.mts")};
  EXPECT_TRUE(QTest::qWaitFor([&] { return AskWindow("TickedFiles") == both; }, 30000))
      << AskWindow("TickedFiles").join(QStringLiteral(", ")).toStdString();
  EXPECT_FALSE(std::filesystem::exists(results() / "listed.avi"));
  Close(window);
}

TEST_F(WindowSessionTest, TheEndOfABatchReachesTheDesktopsNotificationService) {
  FakeNotifications notifications;
  ASSERT_TRUE(bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                  QDBusConnection::ExportScriptableSlots));
  ASSERT_TRUE(bus_.registerService(QStringLiteral("org.freedesktop.Notifications")));
  WriteQuickSettings();
  std::filesystem::copy_file(ClipPath("card_shot.mts"), working() / "good.mts");
  std::filesystem::copy_file(ClipPath("video_only.avi"), working() / "wrong container.mts");

  WindowProgram window(working(), home(), config_home(),
                       {"--convert", "good.mts", "wrong container.mts"}, desktop());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !notifications.told.isEmpty(); }, 60000));
  EXPECT_EQ(notifications.told, QStringList{"Tovalin: 1 converted, 1 failed: see the list"});
  EXPECT_TRUE(std::filesystem::exists(results() / "good.avi"));
  Close(window);
}

TEST_F(WindowSessionTest, AQuitSignalDuringABatchWithAFailedRowEndsItAtOnceAndLeavesNothing) {
  ExpectAQuitSignalDuringABatchWithAFailedRowToEndItAtOnce(desktop());
}

}  // namespace

#include "window_session_test.moc"
