/*
 * Builds the "Output Format" and "Option" groups out of Qt widgets and fills their drop-downs from
 * the option lists. Each box and label is registered with the ControlIndex under its id through
 * Named and BuddyLabel. SizeValidator decides what the editable Size box accepts, and it checks
 * finished sizes with ParsePictureSize and IsEncodableSize. BoxesUsedBy works out from a format's
 * table row which boxes its result depends on, and ShowBoxesInUse applies that answer by enabling
 * or disabling the boxes.
 */
#include "ui/option_boxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "batch/option_lists.h"
#include "ui/window_ids.h"

namespace {

// The list length is a template parameter, so any std::array of string_views fits. Entries are
// read as Latin-1 text.
template <size_t N>
void Fill(QComboBox* combo, const std::array<std::string_view, N>& entries) {
  for (std::string_view entry : entries) {
    combo->addItem(QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size())));
  }
}

QLineEdit* NumberEdit(int id, ControlIndex& controls, const char* accessible) {
  auto* edit = Named(new QLineEdit, id, controls, accessible);
  // Only digits can be typed. An empty field also passes, because the pattern allows zero digits.
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  return edit;
}

// A closed box shows its longest entry whole.
QComboBox* DropDown(int id, ControlIndex& controls, const char* accessible) {
  auto* box = Named(new QComboBox, id, controls, accessible);
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return box;
}

// The list stays the quick choice; typed in, any size of even sides that every format can be
// encoded at, or the recording's own.
QComboBox* SizeBox(ControlIndex& controls) {
  QComboBox* size = DropDown(control::kSize, controls, "Picture size");
  size->setEditable(true);
  // NoInsert keeps typed sizes out of the drop-down, so the list keeps only its fixed choices.
  size->setInsertPolicy(QComboBox::NoInsert);
  // The validator is parented to the box, which then owns it and deletes it with itself.
  size->setValidator(new SizeValidator(size));
  Fill(size, kSizeList);
  return size;
}

}  // namespace

QValidator::State SizeValidator::validate(QString& text, int& /*position*/) const {
  // A capital X is turned into a lowercase one in place, so "1920X1080" is taken and kept as
  // "1920x1080".
  text.replace(QLatin1Char('X'), QLatin1Char('x'));
  const QString same = QString::fromLatin1(kSizeSameAsRecording.data(),
                                           static_cast<qsizetype>(kSizeSameAsRecording.size()));
  // Any prefix of the recording's text, in any case, can still become it: "sa" is Intermediate,
  // and the full length is Acceptable. The empty text also lands here as a prefix.
  if (same.startsWith(text, Qt::CaseInsensitive)) {
    return text.size() == same.size() ? Acceptable : Intermediate;
  }
  // These are static, so the patterns are compiled once and shared by every validator.
  static const QRegularExpression kWhole(QStringLiteral("^[0-9]{1,4}x[0-9]{1,4}$"));
  static const QRegularExpression kBegun(QStringLiteral("^[0-9]{0,4}x?[0-9]{0,4}$"));
  // Each side has at most four digits: "1920x1080" goes on to the parse, while "19200x1080"
  // matches neither pattern and is Invalid.
  if (kWhole.match(text).hasMatch()) {
    const std::optional<PictureSize> size = ParsePictureSize(text.toStdString());
    // A well-formed size that the parse or IsEncodableSize turns down stays Intermediate rather
    // than Invalid, so typing can go on toward an accepted size.
    return size && IsEncodableSize(*size) ? Acceptable : Intermediate;
  }
  // Partial input such as "1920" or "1920x" is Intermediate. A letter or a fifth digit on one side
  // makes it Invalid, and that keystroke is refused.
  return kBegun.match(text).hasMatch() ? Intermediate : Invalid;
}

// Validation runs on a copy because validate rewrites the text. A parentless temporary validator
// is enough, since validate reads no state of its own.
bool SizeValidator::Takes(const QString& text) {
  QString copy = text;
  int position = 0;
  return SizeValidator(nullptr).validate(copy, position) == Acceptable;
}

FormatBoxes BuildFormatBoxes(ControlIndex& controls) {
  FormatBoxes boxes;
  boxes.group = Named(new QGroupBox(QStringLiteral("Output Format")), 1012, controls);
  boxes.format = DropDown(control::kFormat, controls, "Format");
  Fill(boxes.format, kFormatList);
  boxes.size = SizeBox(controls);
  boxes.aspect = DropDown(control::kAspect, controls, "Aspect ratio");
  Fill(boxes.aspect, kAspectList);
  boxes.fps = DropDown(control::kFrameRate, controls, "Frames per second");
  Fill(boxes.fps, kFpsList);
  boxes.video_bitrate = NumberEdit(control::kVideoBitRate, controls,
                                   "Video bit rate in kbit/s, 0 for constant quality");
  boxes.audio_bitrate = DropDown(control::kAudioBitRate, controls, "Audio bit rate in kbit/s");
  Fill(boxes.audio_bitrate, kAudioBitrateList);
  boxes.quality = NumberEdit(
      control::kQuality, controls,
      "Quality of H.264, H.265 and AV1: the encoder's constant rate factor, lower is better; "
      "empty for the format's usual, 0 for the video bit rate");
  boxes.speed = DropDown(control::kSpeed, controls, "Encoding speed");
  Fill(boxes.speed, kSpeedList);

  auto* grid = new QGridLayout(boxes.group);
  grid->addWidget(BuddyLabel("F&ormat:", boxes.format, 1014, controls), 0, 0);
  grid->addWidget(boxes.format, 0, 1, 1, 3);
  grid->addWidget(BuddyLabel("Si&ze:", boxes.size, 1016, controls), 1, 0);
  grid->addWidget(boxes.size, 1, 1);
  auto* aspect_row = new QHBoxLayout;
  // Named on the screen too: a screen reader names a box by its label.
  aspect_row->addWidget(BuddyLabel("Aspect:", boxes.aspect, 1041, controls));
  aspect_row->addWidget(boxes.aspect, 1);
  // Aspect and its label share the right two columns of the size row through a nested row, where
  // the box takes the spare width.
  grid->addLayout(aspect_row, 1, 2, 1, 2);
  grid->addWidget(BuddyLabel("Fp&s:", boxes.fps, 1022, controls), 2, 0);
  grid->addWidget(boxes.fps, 2, 1, 1, 3);
  grid->addWidget(BuddyLabel("&Video Bitrate:", boxes.video_bitrate, 1019, controls), 3, 0);
  grid->addWidget(boxes.video_bitrate, 3, 1);
  grid->addWidget(Named(new QLabel(QStringLiteral("kbit/s")), 1024, controls), 3, 2, 1, 2);
  grid->addWidget(BuddyLabel("&Audio Bitrate:", boxes.audio_bitrate, 1020, controls), 4, 0);
  grid->addWidget(boxes.audio_bitrate, 4, 1);
  grid->addWidget(BuddyLabel("Q&uality:", boxes.quality, 1030, controls), 4, 2);
  grid->addWidget(boxes.quality, 4, 3);
  grid->addWidget(BuddyLabel("Encodin&g speed:", boxes.speed, 1035, controls), 5, 0);
  grid->addWidget(boxes.speed, 5, 1, 1, 3);
  // Column 1 takes spare width, and the empty row 6 takes spare height, so the rows stay packed at
  // the top of the group.
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(6, 1);
  return boxes;
}

OptionBoxes BuildOptionBoxes(ControlIndex& controls) {
  OptionBoxes boxes;
  boxes.group = Named(new QGroupBox(QStringLiteral("Option")), 1026, controls);
  boxes.preview = Named(new QCheckBox(QStringLiteral("Previe&w during conversion")),
                        control::kPreview, controls);
  boxes.deinterlace = DropDown(control::kDeinterlace, controls, "Deinterlacing");
  Fill(boxes.deinterlace, kDeinterlaceList);
  auto* row = new QHBoxLayout(boxes.group);
  row->addWidget(boxes.preview);
  // The stretch pushes the deinterlace label and box to the right edge, away from the preview box.
  row->addStretch(1);
  row->addWidget(BuddyLabel("Dein&terlace:", boxes.deinterlace, 1028, controls));
  row->addWidget(boxes.deinterlace);
  return boxes;
}

BoxesInUse BoxesUsedBy(const FormatRow* format, std::string_view quality_text) {
  // With no known format, BoxesInUse's defaults apply: picture and both bit rates on, quality and
  // speed off.
  if (format == nullptr) return {};
  // A copied picture goes through no video encoder, so no picture or encoder box applies. The
  // audio bit rate matters only when the sound is not kept as it is.
  if (format->copies_picture) {
    return {.picture = false,
            .video_bitrate = false,
            .audio_bitrate = !format->keeps_sound,
            .quality = false,
            .speed = false};
  }
  const bool own_rate_control = format->video_encoder.own_rate_control;
  return {.picture = true,
          .video_bitrate = !own_rate_control || ParseQuality(quality_text) == kAtBitRate,
          .audio_bitrate = true,
          .quality = format->default_quality > 0,
          .speed = format->video_encoder.name != nullptr};
}

void ShowBoxesInUse(const FormatBoxes& boxes, const OptionBoxes& options, const BoxesInUse& use) {
  // The picture boxes, including deinterlacing from the other group, all follow the single picture
  // flag.
  for (QWidget* box :
       std::initializer_list<QWidget*>{boxes.size, boxes.aspect, boxes.fps, options.deinterlace}) {
    box->setEnabled(use.picture);
  }
  boxes.video_bitrate->setEnabled(use.video_bitrate);
  boxes.audio_bitrate->setEnabled(use.audio_bitrate);
  boxes.quality->setEnabled(use.quality);
  boxes.speed->setEnabled(use.speed);
}
