#pragma once

// The window program started as a desktop session starts it, in a scratch folder of its own:
// its working folder, home, configuration and temporary folders, and the desktop it sees.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/media_probe.h"

inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// What the program sees of the desktop.
struct DesktopAddresses {
  // An X display such as ":5"; empty for Qt's off-screen platform.
  std::string display;
  // The session bus. Empty gives an address that leads nowhere, so that a Tovalin window on
  // the developer's own desktop never takes the test's files.
  std::string bus;
};

// The window program started in `working` with its own home and configuration folder and the
// given arguments; killed if still running when the object goes.
class WindowProgram {
 public:
  WindowProgram(const std::filesystem::path& working, const std::filesystem::path& home,
                const std::filesystem::path& config_home,
                const std::vector<std::string>& arguments = {},
                const DesktopAddresses& desktop = {}) {
    std::vector<char*> argv{const_cast<char*>("tovalin")};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ != 0) return;
    if (chdir(working.c_str()) != 0) _exit(127);
    setenv("HOME", home.c_str(), 1);
    // The conversion's intermediate files go where the test looks for them.
    setenv("TMPDIR", (home / "tmp").c_str(), 1);
    // Qt makes a runtime folder of its own in TMPDIR without one; it is none of ours.
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
    if (desktop.display.empty()) {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else {
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      setenv("DISPLAY", desktop.display.c_str(), 1);
    }
    const std::string nowhere = "unix:path=" + (home / "no-bus").string();
    setenv("DBUS_SESSION_BUS_ADDRESS", desktop.bus.empty() ? nowhere.c_str() : desktop.bus.c_str(),
           1);
    // Leaks are the window tests' to find; at exit Qt's platform keeps what it keeps.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", ((asan ? std::string(asan) + ":" : "") + "detect_leaks=0").c_str(), 1);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    execv(TOVALIN_WINDOW, argv.data());
    _exit(127);
  }
  ~WindowProgram() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;

  pid_t pid() const { return pid_; }

  // The wait status once the program has ended, or nothing after `limit`.
  std::optional<int> WaitForEnd(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

class WindowProgramFixture : public ::testing::Test {
 protected:
  WindowProgramFixture() {
    for (const auto& folder : {working(), home(), home() / "tmp", home() / "runtime"}) {
      std::filesystem::create_directories(folder);
    }
    std::filesystem::permissions(home() / "runtime", std::filesystem::perms::owner_all);
  }

  std::filesystem::path working() const { return scratch / "started here"; }
  std::filesystem::path home() const { return scratch / "home"; }
  std::filesystem::path config_home() const { return scratch / "config"; }
  std::filesystem::path settings() const { return config_home() / "tovalin" / "config.ini"; }
  std::filesystem::path results() const { return scratch / "results"; }

  // Settings that convert small and fast into results(), as an older version left them.
  void WriteQuickSettings() {
    std::filesystem::create_directories(results());
    WriteFile(settings(),
              "[general]\nfirstlaunch=1\n[output]\nformat=Avi\nsize=320x240\n"
              "videobitrate=400\nsavemode=1\npath=" +
                  results().string() + "\n");
  }

  // Files for a batch with a failed row: a text file listed unticked as no recording, a
  // recording in the wrong container (ticked, since the libraries read it, and failing in the
  // batch) and a recording that takes a while. Their names, as the command line gives them.
  std::vector<std::string> FilesOfABatchWithAFailedRow() {
    std::filesystem::copy_file(ClipPath("not_media.mts"), working() / "notes.MTS");
    std::filesystem::copy_file(ClipPath("video_only.avi"), working() / "wrong container.mts");
    std::filesystem::copy_file(ClipPath("long.mts"), working() / "long.mts");
    return {"notes.MTS", "wrong container.mts", "long.mts"};
  }

  // The batch's failed row is behind it and the next one is being converted when the signal
  // comes: the failure opens no dialog that could hold the program, and nothing is left behind.
  void ExpectAQuitSignalDuringABatchWithAFailedRowToEndItAtOnce(
      const DesktopAddresses& desktop = {}) {
    using namespace std::chrono_literals;
    WriteQuickSettings();
    std::vector<std::string> arguments = FilesOfABatchWithAFailedRow();
    arguments.insert(arguments.begin(), "--convert");
    WindowProgram program(working(), home(), config_home(), arguments, desktop);
    ASSERT_GT(program.pid(), 0);
    // The last row's picture pass writes into the batch's private folder.
    const auto working_on_last_row = [&] {
      for (const auto& folder : std::filesystem::directory_iterator(home() / "tmp")) {
        std::error_code none;
        if (!std::filesystem::is_empty(folder.path(), none)) return true;
      }
      return false;
    };
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!working_on_last_row()) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the last row never started";
      std::this_thread::sleep_for(5ms);
    }
    kill(program.pid(), SIGTERM);
    const std::optional<int> status = program.WaitForEnd(2s);
    ASSERT_TRUE(status.has_value()) << "still running 2 s after the signal";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    for (const auto& folder : {home() / "tmp", results()}) {
      for (const auto& left : std::filesystem::recursive_directory_iterator(folder)) {
        ADD_FAILURE() << "left behind: " << left.path();
      }
    }
  }

  ScratchDir scratch;
};
