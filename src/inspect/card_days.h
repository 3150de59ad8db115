#pragma once

// The name of the folder a card is copied into: the first and last days its recordings were
// shot, "2024-06-01 – 2024-06-03", or one day when they are the same.

#include <filesystem>
#include <string>
#include <vector>

#include "inspect/card_recordings.h"

// Each recording's local date as the card gives it; where no recording has one, the local date
// of each file's modification time (`files`), as the camera's clock set it. Empty when neither
// tells a day.
std::string CardDaysName(const CardScan& scan, const std::vector<std::filesystem::path>& files);
