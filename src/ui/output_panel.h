#pragma once

// The "Output directory" group: where results go (beside each recording, or in a folder that
// can be typed, pasted or picked) and how they are named (as the recording, or by the time the
// shot was taken, in a folder per day), with an XMP sidecar beside each when asked.

#include <filesystem>
#include <string>

#include "ui/window_controls.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

struct OutputPanel {
  QGroupBox* group = nullptr;
  QRadioButton* beside_source = nullptr;
  QRadioButton* into_folder = nullptr;
  QLineEdit* folder = nullptr;
  QPushButton* browse = nullptr;
  QComboBox* naming = nullptr;  // kNamingList's entries
  QCheckBox* folder_per_day = nullptr;
  QCheckBox* sidecar = nullptr;
};

// The naming box's entries, as the settings file keeps them too.
inline constexpr const char* kNamingList[] = {"Name as the recording", "Name by shot time"};

OutputPanel BuildOutputPanel(ControlIndex& controls);

// Readies `folder` to take a batch's results: made when it is missing. Why it cannot take them,
// as a person reads it; empty when it can.
std::string PrepareOutputFolder(const std::filesystem::path& folder);
