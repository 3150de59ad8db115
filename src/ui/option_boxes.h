#pragma once

// The boxes that say how results are encoded: the "Output Format" group (format, size and
// aspect, frame rate, bit rates, quality, speed) and the "Option" group (the preview,
// deinterlacing), each laid out with Qt's layouts. Which boxes a format uses is decided here,
// from its row of the format table.

#include <QValidator>
#include <string_view>

#include "engine/job/format_table.h"
#include "ui/window_controls.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;

// What the Size box takes: "Same as recording", or WIDTHxHEIGHT in even numbers from 16 to
// 8192; what could still become one is let through while it is typed.
class SizeValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& text, int& position) const override;
  // True for a finished size.
  static bool Takes(const QString& text);
};

struct FormatBoxes {
  QGroupBox* group = nullptr;
  QComboBox* format = nullptr;
  QComboBox* size = nullptr;  // editable: any even size can be typed
  QComboBox* aspect = nullptr;
  QComboBox* fps = nullptr;
  QLineEdit* video_bitrate = nullptr;  // kbit/s
  QComboBox* audio_bitrate = nullptr;  // kbit/s
  QLineEdit* quality = nullptr;
  QComboBox* speed = nullptr;
};

// The group with its boxes filled with their lists, nothing selected yet.
FormatBoxes BuildFormatBoxes(ControlIndex& controls);

struct OptionBoxes {
  QGroupBox* group = nullptr;
  QCheckBox* preview = nullptr;
  QComboBox* deinterlace = nullptr;
};

OptionBoxes BuildOptionBoxes(ControlIndex& controls);

// The boxes a format's result takes its value from; the others are greyed out.
struct BoxesInUse {
  bool picture = true;  // size, aspect, frame rate, deinterlacing
  bool video_bitrate = true;
  bool audio_bitrate = true;
  bool quality = false;
  bool speed = false;
  friend bool operator==(const BoxesInUse&, const BoxesInUse&) = default;
};

// For `format` (null: none known) with `quality_text` in the Quality box: a picture that is
// copied takes nothing of the encoder's; a constant-quality encoder takes the video bit rate
// only when the quality is "0"; a sound that is copied takes no bit rate; only the encoders
// with presets of their own take a speed.
BoxesInUse BoxesUsedBy(const FormatRow* format, std::string_view quality_text);

void ShowBoxesInUse(const FormatBoxes& boxes, const OptionBoxes& options, const BoxesInUse& use);
