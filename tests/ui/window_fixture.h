#pragma once

// A main window over a scratch folder of its own, whose dialogs, browser and error boxes are
// answered by the test.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QStringList>
#include <QUrl>
#include <QtTest/QTest>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/media_probe.h"
#include "ui/file_list.h"
#include "ui/main_window.h"
#include "ui/settings_writer.h"
#include "ui/window_ids.h"

// How many pixels of a picture are not (nearly) black.
inline int BrightPixels(const QImage& image) {
  int bright = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 48) ++bright;
    }
  }
  return bright;
}

class WindowTest : public ::testing::Test {
 protected:
  WindowSetup MakeSetup() {
    WindowSetup setup;
    setup.settings = settings;
    WindowServices& services = setup.services;
    services.choose_files = [this](QWidget*) {
      ++file_dialogs;
      return files_to_choose;
    };
    services.choose_folder = [this](QWidget*, const QString& start) {
      ++folder_pickers;
      folder_start = start;
      return folder_to_choose;
    };
    services.choose_source_folder = [this](QWidget*) { return source_folder_to_choose; };
    services.show_folder_notes = [this](QWidget*, const QStringList& notes) {
      folder_notes << notes;
    };
    services.open_url = [this](const QUrl& url) {
      opened_pages.push_back(url);
      return true;
    };
    services.notify = [this](const QString& summary, const QString& body) {
      notifications.push_back(summary + ": " + body);
    };
    services.notify_result = [this](const QString& summary, const QString& body,
                                    const QString& result) {
      notifications.push_back(summary + ": " + body);
      notified_results << result;
    };
    services.show_item = [this](const QString& file) {
      shown_items << file;
      return file_manager_answers;
    };
    services.show_progress = [this](std::optional<double> progress) {
      task_bar_progress.push_back(progress);
    };
    services.confirm_stop = [this](QWidget*) {
      ++stop_questions;
      if (while_asked) while_asked();
      return stop_answer;
    };
    services.confirm_cancel = [this](QWidget*) {
      ++cancel_questions;
      return cancel_answer;
    };
    services.file_facts = [this](PreviewSurface* preview) {
      FileFacts facts = MediaFileFacts(preview);
      if (media_answer) {
        facts.media_info = [this](const std::filesystem::path&) { return *media_answer; };
      }
      if (probe_answer) {
        facts.probe = [this](const std::filesystem::path&, int32_t& seconds) {
          seconds = *probe_answer;
          return 0;
        };
      }
      if (probe_delay_ms > 0) {
        facts.probe = [this, probe = facts.probe](const std::filesystem::path& path,
                                                  int32_t& seconds) {
          std::this_thread::sleep_for(std::chrono::milliseconds(probe_delay_ms));
          return probe(path, seconds);
        };
      }
      return facts;
    };
    return setup;
  }

  MainWindow& Open() {
    window = std::make_unique<MainWindow>(MakeSetup());
    window->show();
    return *window;
  }

  void WriteSettings(const std::string& text) {
    std::ofstream(settings.path, std::ios::binary) << text;
  }

  // The settings file as it is on disk once the window's writes behind have reached it.
  std::string SettingsText() const {
    FinishStoringBehind();
    std::ifstream in(settings.path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  template <typename Widget = QWidget>
  Widget* Get(int id) const {
    auto* widget = qobject_cast<Widget*>(window->Control(id));
    EXPECT_NE(widget, nullptr) << "control " << id;
    return widget;
  }

  QString Selected(int id) const { return Get<QComboBox>(id)->currentText(); }
  int Position(int id) const { return Get<QComboBox>(id)->currentIndex(); }
  QString LabelText(int id) const { return Get<QLabel>(id)->text(); }
  // The status bar's first part, where a batch's outcome is told.
  QString BatchOutcome() const {
    return window->status_bar()->findChild<QLabel*>(QStringLiteral("part0"))->text();
  }
  QString EditText(int id) const { return Get<QLineEdit>(id)->text(); }
  bool Checked(int id) const { return Get<QAbstractButton>(id)->isChecked(); }
  bool Enabled(int id) const { return Get(id)->isEnabled(); }
  FileList& List() const { return *window->file_list(); }

  // Near the left end, where radio buttons and check boxes have their mark.
  void Click(int id) {
    QWidget* widget = Get(id);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(6, widget->height() / 2));
  }
  void Trigger(int command_id) {
    QAction* action = window->CommandAction(command_id);
    ASSERT_NE(action, nullptr) << "command " << command_id;
    action->trigger();
  }

  // The rows' titles from the top down.
  QStringList Titles() const {
    QStringList titles;
    for (int row = 0; row < List().RowCount(); ++row) titles << List().RowText(row, column::kTitle);
    return titles;
  }

  // Adds files as the file-open dialog would hand them over, and waits for their facts.
  void AddThroughDialog(const QStringList& paths) {
    files_to_choose = paths;
    Trigger(command::kAddFile);
    WaitForFacts();
  }

  // Until the reading thread has read every added folder and file.
  void WaitForFacts() {
    EXPECT_TRUE(QTest::qWaitFor([this] { return !List().IsReading(); }, 60000));
    // The estimates and a running batch hear of the last facts at once.
    QCoreApplication::processEvents();
  }

  static QString Path(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
  }

  // Every added file reads as a 1920x1080 recording, whatever it holds.
  void TakeEveryFileForARecording() {
    media_answer = MediaFacts{"1920", "1080", ""};
    probe_answer = 0;
  }

  ScratchDir scratch;
  SettingsFile settings{scratch / "config.ini"};

  QStringList files_to_choose;
  int file_dialogs = 0;
  QString folder_to_choose;
  int folder_pickers = 0;
  QString folder_start;             // where the folder picker opened
  QString source_folder_to_choose;  // what "Add Folder..." is given
  QStringList folder_notes;         // what reading the added folders left out
  std::vector<QUrl> opened_pages;
  QStringList notifications;     // what went to the desktop's notification service
  QStringList notified_results;  // the file each notification's button shows
  QStringList shown_items;       // what the file manager was asked to show selected
  bool file_manager_answers = true;
  std::vector<std::optional<double>> task_bar_progress;
  bool stop_answer = true;
  int stop_questions = 0;
  std::function<void()> while_asked;  // runs while the stop question is open
  bool cancel_answer = true;
  int cancel_questions = 0;
  std::optional<MediaFacts> media_answer;
  std::optional<int32_t> probe_answer;  // seconds, in place of the stream probe
  int probe_delay_ms = 0;               // a slow card's probe; set before Open

  // Last, so that it goes first: the window may still ask the services above as it closes.
  std::unique_ptr<MainWindow> window;
};
