/*
 * Turns a surveyed picture kind into the words shown for it. kNotLooked, or any value outside the
 * listed cases, falls through to an empty string.
 */
#include "engine/input/picture_kind.h"

const char* DescribePictureKind(PictureKind kind) {
  switch (kind) {
    case PictureKind::kInterlaced:
      return "interlaced";
    case PictureKind::kProgressive:
      return "progressive in an interlaced stream";
    case PictureKind::kPulldown:
      return "3:2 pulldown";
    case PictureKind::kMixed:
      return "progressive in an interlaced stream, interlaced in parts";
    case PictureKind::kNotLooked:
      break;
  }
  return "";
}
