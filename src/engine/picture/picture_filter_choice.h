#pragma once

// What happens to an interlaced source's two fields on the way to the encoder. Automatically,
// as the pictures turned out to be (picture_kind_survey.h): whole pictures go on untouched and
// only those whose fields differ are deinterlaced; 3:2 pulldown is undone back to 24 pictures
// a second; interlaced pictures get one whole picture per frame (or per field), rebuilt by
// libavfilter's bwdif. A DVD at the source's own field rate, and H.264 when interlacing is
// kept, keep the fields apart, scale each on its own and are encoded interlaced. A
// progressive source gets no filter at all.

#include "engine/job/job_settings.h"
#include "engine/picture/picture_filter.h"

// Chooses the treatment of a video source for one encoder and, for fields kept apart, sets the
// encoder up for interlaced pictures (before it is opened). Null when the pictures go on as they
// are: woven, or from a source whose stream says it is progressive.
PictureFilterPtr MakePictureFilter(const JobSettings& settings, const AVStream& source,
                                   AVCodecContext& encoder);
