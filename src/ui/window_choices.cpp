/*
 * Reads each of the window's option widgets once, by its text, index or tick, into one
 * ConversionChoices, passing texts through the batch's parsers. A choice the parsers or lists do
 * not know falls back rather than failing: the default format, the rate as asked, automatic
 * deinterlacing, 16:9.
 */
#include "ui/window_choices.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

#include "batch/option_lists.h"

namespace {

std::string TextOf(const QComboBox* box) {
  return box->currentText().toStdString();
}

// The boxes take digits only; an empty box reads 0.
int32_t NumberOf(const QString& text) {
  return static_cast<int32_t>(text.toLong());
}

DeinterlaceMode DeinterlaceOf(const std::string& choice) {
  if (choice == kDeinterlaceList[1]) return DeinterlaceMode::kAlways;
  if (choice == kDeinterlaceList[2]) return DeinterlaceMode::kKeepInterlaced;
  // Anything but the list's second and third entries, empty text included, means automatic.
  return DeinterlaceMode::kAutomatic;
}

}  // namespace

ConversionChoices ChoicesOf(const OptionWidgets& widgets) {
  ConversionChoices choices;
  if (const FormatRow* format = FindFormat(TextOf(widgets.format))) choices.format = format;
  // "Same as recording" is no size: the recording's own.
  choices.size = ParsePictureSize(TextOf(widgets.size));
  const PictureRate rate =
      ParsePictureRate(TextOf(widgets.fps)).value_or(PictureRate{RateChoice::kAsAsked, 0.0f});
  choices.rate = rate.rate;
  choices.fps = rate.fps;
  choices.video_kilobits = NumberOf(widgets.video_bitrate->text());
  choices.audio_kilobits = NumberOf(widgets.audio_bitrate->currentText());
  choices.aspect =
      TextOf(widgets.aspect) == kAspectList[0] ? AspectChoice::k4x3 : AspectChoice::k16x9;
  choices.quality = ParseQuality(widgets.quality->text().toStdString());
  choices.key_interval = NumberOf(widgets.key_interval->text());
  choices.deinterlace = DeinterlaceOf(TextOf(widgets.deinterlace));
  // The boxes hold kSpeedList in EncoderSpeed's order.
  choices.speed = static_cast<EncoderSpeed>(std::max(0, widgets.speed->currentIndex()));
  choices.placing.beside_source = widgets.save_beside_source->isChecked();
  // Pasted paths often come with blanks or a line break around them.
  choices.placing.output_folder = widgets.output_folder->text().trimmed().toStdString();
  choices.placing.name_by_shot_time = widgets.naming->currentIndex() == 1;
  choices.placing.folder_per_day = widgets.folder_per_day->isChecked();
  choices.placing.xmp_sidecar = widgets.sidecar->isChecked();
  return choices;
}
