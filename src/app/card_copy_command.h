#pragma once

// tovalin-cli --copy-card: the card copy (inspect/card_copy.h) with its progress, speed and
// time left on standard error, stopped by the stop signals. Gives the program's exit status.

#include "app/cli_options.h"

int RunCardCopy(const CardCopyPaths& paths);
