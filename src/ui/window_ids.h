#pragma once

// The window's controls, menu commands and list columns by number. The numbers are the
// window's own business: the batch below it hears of rows by their ids and of choices as
// values, never of a widget.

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
// Beside the list, always there: what a first start needs.
inline constexpr int kAddFiles = 1032;
inline constexpr int kAddFolderOrCard = 1033;
inline constexpr int kSpeed = 1034;  // 1035 is its label
// How results are named and placed, beside the output folder.
inline constexpr int kNaming = 1036;  // 1037 is its label
inline constexpr int kFolderPerDay = 1038;
inline constexpr int kSidecar = 1039;
inline constexpr int kProgressIcon = 1040;  // the mark beside the file in hand
}  // namespace control

// Menu and button commands.
namespace command {
inline constexpr int kQuit = 3;  // the "Quit" button
inline constexpr int kAbout = 104;
inline constexpr int kMenuQuit = 105;
inline constexpr int kAddFile = 32771;
inline constexpr int kAddFolder = 32772;
inline constexpr int kClearList = 32774;
inline constexpr int kSelectAll = 32775;
inline constexpr int kUnselectAll = 32776;
inline constexpr int kFirstPreset = 32777;
inline constexpr int kLastPreset = 32795;
inline constexpr int kCopyCard = 32800;
}  // namespace command

// Columns of a row in the file list, left to right as the list shows them: a screen reader
// reads the model's columns in this order.
namespace column {
inline constexpr int kTitle = 0;
inline constexpr int kFormat = 1;  // the format the row was queued with, once it is queued
inline constexpr int kDone = 2;    // the row's state: waiting, its percent, done, why it failed
inline constexpr int kDuration = 3;
inline constexpr int kSourceSize = 4;
inline constexpr int kEstimate = 5;  // the result's estimated size
inline constexpr int kRecorded = 6;
inline constexpr int kSettings = 7;
inline constexpr int kResult = 8;  // the row's own result, once it is in place
inline constexpr int kCount = 9;
// No column of the list, so that nothing hidden is there to be read: the source's full path,
// as FileList::RowText gives it.
inline constexpr int kPath = kCount;
}  // namespace column

// A row's image: the tick marks a row to convert.
inline constexpr int kRowChecked = 0;
inline constexpr int kRowUnchecked = 1;
