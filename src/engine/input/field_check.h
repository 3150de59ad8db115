#pragma once

// libavfilter's idet as Tovalin asks it whether a picture's two fields show one instant.

#include <string_view>

#include "engine/run/av_handles.h"

// idet looks at the middle half of the picture's width, every line (so that each field stays
// a field): enough to judge a picture by, at half the cost. At idet's own threshold (1.04)
// sharp, finely detailed progressive pictures already count as interlaced; twice as much
// combing between the fields as within them leaves no doubt.
inline constexpr std::string_view kFieldCheck = "crop=w=iw/2:h=ih:x=iw/4:y=0,idet=intl_thres=2";

// The picture as kFieldCheck is handed it: its luma plane alone, which shows two fields apart as
// well as all three planes do, at two thirds of idet's cost. Null for a picture without an
// 8-bit luma plane of its own: it is then checked whole.
FramePtr LumaView(const AVFrame& picture);

enum class FieldVerdict {
  kTopFirst,     // the fields differ, and the top one looks the older
  kBottomFirst,  // the fields differ, and the bottom one looks the older
  kMatch,
  kUndetermined,
};

// idet's verdict on a picture out of kFieldCheck, judged alone: its smoothed verdict would let
// a lone combed picture through.
FieldVerdict ReadFieldVerdict(const AVFrame& checked);
// One of the picture's fields is the same as in the picture before, as 3:2 pulldown repeats it.
bool RepeatsAField(const AVFrame& checked);
