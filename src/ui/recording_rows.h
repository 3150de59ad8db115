#pragma once

// How a recording that the camera split over several files shows in the file list: one row
// named after its first file, saying which files it joins, with their length and size
// together, and the parts the batch reads in order.

#include <QMetaType>
#include <QString>
#include <string>
#include <vector>

#include "engine/job/job_request.h"

// "joins 00000.MTS, 00001.MTS, 00002.MTS": for the row's Settings text.
QString JoinedFilesText(const std::vector<SourcePart>& parts);

// Each file on a line of its own, with its full path: for the row's tooltip.
QString JoinedFilesToolTip(const std::vector<SourcePart>& parts);

// The playlist's date as the Recorded column shows a date: "2021-01-17 17:33:17+05:30".
QString PlaylistDateText(const std::string& recorded_at);

Q_DECLARE_METATYPE(std::vector<SourcePart>)
