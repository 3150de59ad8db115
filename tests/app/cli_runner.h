#pragma once

// Runs tovalin-cli as a user's shell would, with its temporary folder inside a scratch folder
// so that nothing it leaves is missed.

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/media_probe.h"

struct CliRun {
  int exit_status = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// `setup` and `after` are shell text run before and after in the same shell (say, mounting a
// small file system and listing it); `wrap` names a command the whole run goes through (say,
// "unshare -m").
inline CliRun RunCli(const ScratchDir& scratch, const std::string& arguments,
                     const std::string& setup = "", const std::string& after = "",
                     const std::string& wrap = "") {
  const std::string errors_file = (scratch / "errors.txt").string();
  std::filesystem::create_directories(scratch / "tmp");
  const std::string script =
      "cd " + ShellQuote(scratch.path().string()) + " && " + (setup.empty() ? "" : setup + " && ") +
      "TMPDIR=" + ShellQuote((scratch / "tmp").string()) + " " TOVALIN_CLI " " + arguments + " 2>" +
      ShellQuote(errors_file) + "; echo \"exit $?\"" + (after.empty() ? "" : "; " + after);
  CliRun run;
  run.output = RunCommand(wrap.empty() ? script : wrap + " sh -c " + ShellQuote(script));
  const size_t exit_line = run.output.rfind("exit ");
  run.exit_status =
      exit_line == std::string::npos ? -1 : std::stoi(run.output.substr(exit_line + 5));
  if (exit_line != std::string::npos) run.output.erase(exit_line);
  run.errors = RunCommand("cat " + ShellQuote(errors_file));
  return run;
}

// Starts tovalin-cli in `scratch`, quiet, with its temporary folder in scratch/tmp, and
// returns at once with its process id.
inline pid_t StartCli(const ScratchDir& scratch, const std::vector<std::string>& arguments) {
  std::filesystem::create_directories(scratch / "tmp");
  const pid_t child = fork();
  if (child != 0) return child;
  setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
  if (chdir(scratch.path().c_str()) != 0) _exit(99);
  const int quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, STDOUT_FILENO);
  dup2(quiet, STDERR_FILENO);
  std::vector<char*> argv{const_cast<char*>(TOVALIN_CLI)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(TOVALIN_CLI, argv.data());
  _exit(98);
}
