// The window program as a desktop session starts it: its settings under the user's
// configuration folder, and the quit signals closing it as its close box does.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/media_probe.h"

namespace {

using namespace std::chrono_literals;

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Whether the process has blocked all of `signal_numbers` (its /proc status says so).
bool HasBlocked(pid_t pid, std::initializer_list<int> signal_numbers) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) != 0) continue;
    const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
    for (int number : signal_numbers) {
      if ((blocked & (1ULL << (number - 1))) == 0) return false;
    }
    return true;
  }
  return false;
}

// The window program on Qt's off-screen platform, started in `working` with its own home and
// configuration folder, and the given arguments.
class WindowProgram {
 public:
  WindowProgram(const std::filesystem::path& working, const std::filesystem::path& home,
                const std::filesystem::path& config_home,
                const std::vector<std::string>& arguments = {}) {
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
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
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
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

class WindowProgramTest : public ::testing::Test {
 protected:
  WindowProgramTest() {
    for (const auto& folder : {working(), home(), home() / "tmp", home() / "runtime"}) {
      std::filesystem::create_directories(folder);
    }
    std::filesystem::permissions(home() / "runtime", std::filesystem::perms::owner_all);
  }

  std::filesystem::path working() const { return scratch / "started here"; }
  std::filesystem::path home() const { return scratch / "home"; }
  std::filesystem::path config_home() const { return scratch / "config"; }
  std::filesystem::path settings() const { return config_home() / "tovalin" / "config.ini"; }

  // Starts the program, sends it `signal_number` once it is ready for it and waits for it.
  void StartAndSignal(int signal_number) { StartAndSignal(signal_number, config_home()); }
  void StartAndSignal(int signal_number, const std::filesystem::path& config_home) {
    WindowProgram program(working(), home(), config_home);
    ASSERT_GT(program.pid(), 0);
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!HasBlocked(program.pid(), {SIGINT, SIGTERM, SIGHUP})) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the program never got ready";
      std::this_thread::sleep_for(10ms);
    }
    kill(program.pid(), signal_number);
    const std::optional<int> status = program.WaitForEnd(60s);
    ASSERT_TRUE(status.has_value()) << "still running after the signal";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }

  ScratchDir scratch;
};

struct SignalCase {
  int number;
  const char* name;
};

void PrintTo(const SignalCase& signal_case, std::ostream* out) {
  *out << signal_case.name;
}

class QuitSignalTest : public WindowProgramTest,
                       public ::testing::WithParamInterface<SignalCase> {};

TEST_P(QuitSignalTest, ClosesTheWindowAndSavesTheSettingsWhereLinuxKeepsThem) {
  WriteFile(settings(), "[general]\nfirstlaunch=1\n[output]\nformat=WMV\nsize=320x240\n");
  StartAndSignal(GetParam().number);
  const std::string saved = FileText(settings());
  for (const char* key : {"fps=25\n", "format=WMV\n", "size=320x240\n", "savemode=", "preview="}) {
    EXPECT_NE(saved.find(key), std::string::npos) << key << " in:\n" << saved;
  }
  EXPECT_FALSE(std::filesystem::exists(working() / "config.ini"));
  EXPECT_FALSE(std::filesystem::exists(home() / "config.ini"));
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest,
                         ::testing::Values(SignalCase{SIGINT, "SIGINT"},
                                           SignalCase{SIGTERM, "SIGTERM"},
                                           SignalCase{SIGHUP, "SIGHUP"}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(WindowProgramTest, TakesOverTheSettingsOfTheFolderItWasStartedFrom) {
  WriteFile(working() / "config.ini", "[general]\nfirstlaunch=1\n[output]\nformat=FLV\n");
  StartAndSignal(SIGTERM);
  EXPECT_NE(FileText(settings()).find("format=FLV\n"), std::string::npos) << FileText(settings());
  EXPECT_EQ(FileText(working() / "config.ini"), "[general]\nfirstlaunch=1\n[output]\nformat=FLV\n");
}

TEST_F(WindowProgramTest, WithoutXdgConfigHomeTheSettingsGoUnderDotConfig) {
  WriteFile(home() / ".config" / "tovalin" / "config.ini", "[general]\nfirstlaunch=1\n");
  StartAndSignal(SIGTERM, "");
  EXPECT_NE(FileText(home() / ".config" / "tovalin" / "config.ini").find("format="),
            std::string::npos);
}

// The batch's first file fails and the second is being converted when the signal comes: the
// failure opens no dialog that could hold the program, and nothing is left behind.
TEST_F(WindowProgramTest, AQuitSignalDuringABatchWithAFailedRowEndsItAtOnceAndLeavesNothing) {
  const std::filesystem::path results = scratch / "results";
  std::filesystem::create_directories(results);
  WriteFile(settings(),
            "[general]\nfirstlaunch=1\n[output]\nformat=Avi\nsize=320x240\n"
            "videobitrate=400\nsavemode=1\npath=" +
                results.string() + "\n");
  std::filesystem::copy_file(ClipPath("not_media.mts"), working() / "broken.mts");
  std::filesystem::copy_file(ClipPath("long.mts"), working() / "long.mts");
  WindowProgram program(working(), home(), config_home(), {"--convert", "broken.mts", "long.mts"});
  ASSERT_GT(program.pid(), 0);
  // The second row's picture pass writes into the batch's private folder.
  const auto working_on_second_row = [&] {
    for (const auto& folder : std::filesystem::directory_iterator(home() / "tmp")) {
      std::error_code none;
      if (!std::filesystem::is_empty(folder.path(), none)) return true;
    }
    return false;
  };
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!working_on_second_row()) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the second row never started";
    std::this_thread::sleep_for(5ms);
  }
  kill(program.pid(), SIGTERM);
  const std::optional<int> status = program.WaitForEnd(2s);
  ASSERT_TRUE(status.has_value()) << "still running 2 s after the signal";
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  for (const auto& folder : {home() / "tmp", results}) {
    for (const auto& left : std::filesystem::recursive_directory_iterator(folder)) {
      ADD_FAILURE() << "left behind: " << left.path();
    }
  }
}

}  // namespace
