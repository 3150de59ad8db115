/*
 * Copies the option controls' current text and tick states into a RowChoices, maps the deinterlace
 * control to a mode, and turns a "WIDTHxHEIGHT" size entry into numbers.
 */
#include "batch/row_choices.h"

#include <cstdlib>

#include "batch/option_lists.h"

namespace {

// A choice of kDeinterlaceList; a plain tick box (ticked: automatic; clear: kept interlaced)
// where the control holds none of its entries.
DeinterlaceMode DeinterlaceModeFor(Controls& controls) {
  const std::string choice = controls.Text(control::kDeinterlace);
  if (choice == kDeinterlaceList[1]) return DeinterlaceMode::kAlways;
  if (choice == kDeinterlaceList[2]) return DeinterlaceMode::kKeepInterlaced;
  // The entry's text is compared first. The tick state decides only when the text matches none of
  // the three entries, and an unticked box then keeps the picture interlaced.
  if (choice == kDeinterlaceList[0] || controls.IsChecked(control::kDeinterlace)) {
    return DeinterlaceMode::kAutomatic;
  }
  return DeinterlaceMode::kKeepInterlaced;
}

}  // namespace

RowChoices ReadRowChoices(Controls& controls) {
  RowChoices choices;
  choices.format = controls.Text(control::kFormat);
  choices.size = controls.Text(control::kSize);
  choices.fps = controls.Text(control::kFrameRate);
  choices.video_bitrate = controls.Text(control::kVideoBitRate);
  choices.audio_bitrate = controls.Text(control::kAudioBitRate);
  choices.aspect = controls.Text(control::kAspect);
  choices.quality = controls.Text(control::kQuality);
  choices.key_interval = controls.Text(control::kKeyInterval);
  choices.deinterlace = DeinterlaceModeFor(controls);
  choices.beside_source = controls.IsChecked(control::kSaveBesideSource);
  // Read even when results go beside the source. Whoever places the result chooses between the
  // two.
  choices.output_folder = controls.Text(control::kOutputFolder);
  choices.name_by_shot_time = controls.IsChecked(control::kNameByShotTime);
  choices.folder_per_day = controls.IsChecked(control::kFolderPerDay);
  choices.xmp_sidecar = controls.IsChecked(control::kXmpSidecar);
  return choices;
}

PictureSize ParsePictureSize(const std::string& size) {
  const size_t x = size.find('x');
  PictureSize picture;
  // "1280x720" gives 1280 and 720. "720" has no 'x': the whole entry becomes the width and the
  // height stays 0. atol turns an entry without a leading number into 0.
  picture.width = static_cast<int32_t>(std::atol(size.substr(0, x).c_str()));
  picture.height =
      x == std::string::npos ? 0 : static_cast<int32_t>(std::atol(size.c_str() + x + 1));
  return picture;
}
