/*
 * Each decoded picture is taken and nothing is done with it.
 */
#include "engine/preview_picture.h"

void PreviewPicture(Engine&, const AVCodecContext&, const AVFrame&, bool) {}
