#pragma once

// The window's controls as the conversion worker and the progress monitor see them: read and
// written by control id. The window implements this on its own thread (calls from other
// threads wait for the answer); the command line and the tests keep the controls in memory.

#include <string>
#include <vector>

#include "engine/job_request.h"

// Control ids of the main window.
namespace control {
inline constexpr int kCancel = 2;
inline constexpr int kFileList = 1001;
inline constexpr int kProgressBar = 1002;
inline constexpr int kConvert = 1003;
inline constexpr int kProcessing = 1004;  // "Processing: " and the file's title
inline constexpr int kPercent = 1005;
inline constexpr int kPhase = 1006;  // the step in hand, then the frames per second
inline constexpr int kSaveBesideSource = 1008;
inline constexpr int kSaveHere = 1009;
inline constexpr int kOutputFolder = 1010;
inline constexpr int kBrowse = 1011;
inline constexpr int kFormat = 1013;
inline constexpr int kSize = 1015;
inline constexpr int kAspect = 1017;
inline constexpr int kAudioBitRate = 1018;
inline constexpr int kFrameRate = 1021;
inline constexpr int kVideoBitRate = 1023;
inline constexpr int kPreview = 1025;
inline constexpr int kDeinterlace = 1027;  // 1026 is the "Option" group around it
inline constexpr int kQuality = 1029;
// Not shown: the longest stretch between key pictures a preset asks for, seconds; empty: the
// encoder's usual.
inline constexpr int kKeyInterval = 1031;
// Tick boxes: results named by when they were shot, in a folder per day, with an XMP sidecar.
inline constexpr int kNameByShotTime = 1033;
inline constexpr int kFolderPerDay = 1034;
inline constexpr int kXmpSidecar = 1035;
}  // namespace control

// Menu commands the worker greys out while a file is converted.
namespace command {
inline constexpr int kAddFile = 32771;
inline constexpr int kAddFolder = 32772;
inline constexpr int kClearList = 32774;
inline constexpr int kSelectAll = 32775;
inline constexpr int kUnselectAll = 32776;
}  // namespace command

// Columns of a row in the file list.
namespace column {
inline constexpr int kTitle = 0;
inline constexpr int kSettings = 1;
inline constexpr int kDuration = 2;
inline constexpr int kDone = 3;
inline constexpr int kPath = 4;
inline constexpr int kRecorded = 5;
inline constexpr int kFormat = 6;  // the format a row is converted to, from its batch's start
inline constexpr int kResult = 7;  // the result's path, once it is in place
inline constexpr int kSourceSize = 8;
inline constexpr int kEstimate = 9;  // the result's estimated size
inline constexpr int kCount = 10;
}  // namespace column

// A row's image: the tick marks a row to convert.
inline constexpr int kRowChecked = 0;
inline constexpr int kRowUnchecked = 1;

class Controls {
 public:
  virtual ~Controls() = default;

  // The text of a static text or edit box, or the selected entry of a drop-down.
  virtual std::string Text(int id) = 0;
  virtual void SetText(int id, const std::string& text) = 0;
  virtual bool IsChecked(int id) = 0;
  virtual void SetEnabled(int id, bool enabled) = 0;
  virtual void SetMenuEnabled(int command_id, bool enabled) = 0;
  virtual void SetProgress(int percent) = 0;

  virtual int RowCount() = 0;
  virtual int RowImage(int row) = 0;
  virtual std::string RowText(int row, int column) = 0;
  virtual void SetRowText(int row, int column, const std::string& text) = 0;
  virtual void EnsureRowVisible(int row) = 0;
  // The files of a row's recording when the camera split it, in playing order; empty when the
  // row's path is the whole recording.
  virtual std::vector<SourcePart> RowParts(int /*row*/) { return {}; }
  // The shot's date as a card's playlist gives it ("2021-01-17T17:33:17+05:30", or without the
  // offset); empty when the row came from no card or the card tells none.
  virtual std::string RowShotDate(int /*row*/) { return {}; }
};
