#pragma once

// Runs tovalin-cli as a user's shell would, with its temporary folder inside a scratch folder
// so that nothing it leaves is missed.

#include <string>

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
