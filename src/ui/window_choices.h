#pragma once

// The window's option boxes read once into the typed choices a batch and an estimate take.
// Only the window's thread calls it, when a batch starts or an estimate is asked for.

#include "batch/conversion_choices.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;

struct OptionWidgets {
  QComboBox* format = nullptr;
  QComboBox* size = nullptr;
  QComboBox* fps = nullptr;
  QLineEdit* video_bitrate = nullptr;  // kbit/s
  QComboBox* audio_bitrate = nullptr;  // kbit/s
  QComboBox* aspect = nullptr;
  QLineEdit* quality = nullptr;
  QLineEdit* key_interval = nullptr;  // hidden: a preset's, seconds
  QComboBox* deinterlace = nullptr;
  QComboBox* speed = nullptr;  // kSpeedList's entries
  QAbstractButton* save_beside_source = nullptr;
  QLineEdit* output_folder = nullptr;
  QComboBox* naming = nullptr;  // its second entry names results by shot time
  QAbstractButton* folder_per_day = nullptr;
  QAbstractButton* sidecar = nullptr;
};

ConversionChoices ChoicesOf(const OptionWidgets& widgets);
