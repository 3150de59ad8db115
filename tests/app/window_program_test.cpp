// The window program as a desktop session starts it: its settings under the user's
// configuration folder, and the quit signals closing it as its close box does.

#include "window_program.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Whether the process has blocked all of `signal_numbers` (its /proc status says so).
bool HasBlocked(pid_t pid, std::initializer_list<int> signal_numbers) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // Only the SigBlk line counts; the text after its seven-character label is the blocked-signal
    // mask in hexadecimal.
    if (line.rfind("SigBlk:", 0) != 0) continue;
    const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
    for (int number : signal_numbers) {
      // Signal n is bit n - 1 of the mask, so SIGTERM (15) needs bit 14, 0x4000; one missing
      // signal is enough to answer false.
      if ((blocked & (1ULL << (number - 1))) == 0) return false;
    }
    return true;
  }
  // With no SigBlk line, as when the process is gone or its status cannot be read, the answer is
  // false and the caller keeps polling until its own limit.
  return false;
}

class WindowProgramTest : public WindowProgramFixture {
 protected:
  // Starts the program, sends it `signal_number` once it is ready for it and waits for it.
  void StartAndSignal(int signal_number) { StartAndSignal(signal_number, config_home()); }
  // An empty `config_home` reaches the program as an empty XDG_CONFIG_HOME rather than an unset
  // one.
  void StartAndSignal(int signal_number, const std::filesystem::path& config_home) {
    WindowProgram program(working(), home(), config_home);
    ASSERT_GT(program.pid(), 0);
    const auto until = std::chrono::steady_clock::now() + 30s;
    // The program counts as ready only once all three quit signals show as blocked; the signal is
    // sent only after that, so the test checks the program's own quit path.
    while (!HasBlocked(program.pid(), {SIGINT, SIGTERM, SIGHUP})) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the program never got ready";
      std::this_thread::sleep_for(10ms);
    }
    kill(program.pid(), signal_number);
    const std::optional<int> status = program.WaitForEnd(60s);
    ASSERT_TRUE(status.has_value()) << "still running after the signal";
    // An end by signal rather than by exit fails here, naming the signal.
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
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
  // The file written before the run has no fps, savemode or preview key, so finding them shows the
  // program itself saved its settings on the way out.
  for (const char* key : {"fps=25\n", "format=WMV\n", "size=320x240\n", "savemode=", "preview="}) {
    EXPECT_NE(saved.find(key), std::string::npos) << key << " in:\n" << saved;
  }
  // The saved settings must not also appear in the working folder or directly in home.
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
  // The starting folder's file is read and left byte for byte as it was.
  EXPECT_EQ(FileText(working() / "config.ini"), "[general]\nfirstlaunch=1\n[output]\nformat=FLV\n");
}

TEST_F(WindowProgramTest, WithoutXdgConfigHomeTheSettingsGoUnderDotConfig) {
  WriteFile(home() / ".config" / "tovalin" / "config.ini", "[general]\nfirstlaunch=1\n");
  StartAndSignal(SIGTERM, "");
  EXPECT_NE(FileText(home() / ".config" / "tovalin" / "config.ini").find("format="),
            std::string::npos);
}

TEST_F(WindowProgramTest, AQuitSignalDuringABatchWithAFailedRowEndsItAtOnceAndLeavesNothing) {
  // The same scenario as on a session desktop, here with Qt's off-screen platform and a bus
  // address that leads nowhere.
  ExpectAQuitSignalDuringABatchWithAFailedRowToEndItAtOnce();
}

}  // namespace
