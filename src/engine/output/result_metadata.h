#pragma once

// What a result tells of its recording, for the photo libraries and players that file videos by
// when and where they were shot: the moment with the camera clock's offset, the place and the
// camera's make and model. Each container keeps what it has a field for.

#include <string>

struct AVFormatContext;

struct ResultMetadata {
  // ISO 8601 with the camera clock's offset from UTC ("2021-01-17T17:33:17+05:30"); empty: none.
  std::string creation_time;
  // ISO 6709 ("+27.5916+086.5640+8850.0/"); empty: none.
  std::string location;
  std::string camera_make;   // "Panasonic"; empty: unknown
  std::string camera_model;  // "ILCE-7M4"; empty: unknown

  bool empty() const {
    return creation_time.empty() && location.empty() && camera_make.empty() && camera_model.empty();
  }
};

// Puts `metadata` into a new output's container metadata, before its header is written: the
// date under `creation_time_key` (null: none). An MP4 gets QuickTime's keys besides its creation
// time (the muxer is told to write them); Matroska the local time as recorded besides its UTC
// date.
void WriteResultMetadata(const ResultMetadata& metadata, const char* creation_time_key,
                         AVFormatContext& container);
