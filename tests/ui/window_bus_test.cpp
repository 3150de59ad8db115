// Files handed to the open window by a later `tovalin` while it converts: the window's side,
// called as the session bus would call it.

#include "ui/window_bus.h"

#include <algorithm>

#include "window_fixture.h"

namespace {

// Time allowed for a whole batch to finish, in milliseconds: 120000 ms is two minutes.
constexpr int kBatchTimeoutMs = 120000;

class WindowBusTest : public WindowTest {
 protected:
  // The settings are written before any test calls Open, so the window starts with the results
  // folder as its output path.
  WindowBusTest() {
    std::filesystem::create_directories(results());
    WriteSettings("[output]\npath=" + results().string() +
                  "\nsavemode=1\nformat=Avi\nsize=320x240\nvideobitrate=400\n"
                  "[general]\nfirstlaunch=1\n");
  }

  std::filesystem::path results() const { return scratch / "results"; }

  // std::filesystem::copy_file throws if the target already exists, so each name may be used only
  // once per test.
  QString Source(const std::string& clip, const std::string& name) {
    std::filesystem::copy_file(ClipPath(clip), scratch / name);
    return Path(scratch / name);
  }

  std::vector<std::string> Results() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(results())) {
      names.push_back(entry.path().filename().string());
    }
    // Sorted so that comparisons do not depend on the order the directory iterator yields.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(WindowBusTest, FilesHandedDuringABatchAreConvertedAfterItWithoutItsRowsAgain) {
  Open();
  WindowBus bus(window.get());
  const QString first = Source("card_shot.mts", "first.mts");
  const QString handed = Source("card_shot.mts", "handed.mts");
  AddThroughDialog({first});
  Click(control::kConvert);
  ASSERT_TRUE(window->IsConverting());

  bus.AddFiles({handed}, true);
  // Lets queued events run, so the unchanged list shows the window deferring the handed file
  // rather than not having handled it yet.
  QCoreApplication::processEvents();
  EXPECT_EQ(bus.ListedFiles(), QStringList{first}) << "the list keeps still during a batch";

  // Waits for both conditions, because the handed file is converted in a batch after the first
  // one.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return std::filesystem::exists(results() / "handed.avi") && !window->IsConverting(); },
      kBatchTimeoutMs));
  EXPECT_EQ(Results(), (std::vector<std::string>{"first.avi", "handed.avi"}));
  EXPECT_EQ(bus.ListedFiles(), (QStringList{first, handed}));
  EXPECT_EQ(bus.TickedFiles(), (QStringList{first, handed}));
}

TEST_F(WindowBusTest, FilesHandedDuringACancelledBatchAreListedButNotConverted) {
  Open();
  WindowBus bus(window.get());
  const QString first = Source("long.mts", "first.mts");
  const QString handed = Source("card_shot.mts", "handed.mts");
  AddThroughDialog({first});
  Click(control::kConvert);
  bus.AddFiles({handed}, true);
  // long.mts keeps the batch running long enough for the cancel to land while converting.
  window->RunCommand(control::kCancel);

  ASSERT_TRUE(QTest::qWaitFor([&] { return bus.ListedFiles().size() == 2; }, kBatchTimeoutMs));
  // A short grace period in which a wrongly started follow-up batch would show up in IsConverting
  // or the results.
  QTest::qWait(100);
  EXPECT_FALSE(window->IsConverting());
  EXPECT_EQ(bus.ListedFiles(), (QStringList{first, handed}));
  EXPECT_EQ(bus.TickedFiles(), (QStringList{first, handed}));
  EXPECT_TRUE(Results().empty());
}

}  // namespace
