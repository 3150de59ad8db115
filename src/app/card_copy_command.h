#pragma once

// tovalin-cli --copy-card: the card copy (inspect/card_copy.h) with its progress, speed and
// time left on standard error, stopped by the stop signals.

#include <filesystem>

#include "app/cli_options.h"

struct CardCopyRun {
  int exit_status = 0;
  std::filesystem::path copy;  // the copy's folder, when the copy is whole
};

// Without --convert the copy's folder is printed on standard output, as a conversion's
// results are.
CardCopyRun RunCardCopy(const CardCopyPaths& paths);
