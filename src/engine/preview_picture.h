#pragma once

// Shows every tenth decoded picture on the preview surface while the preview is on.

#include "engine/engine.h"

void PreviewPicture(Engine& engine, const AVCodecContext& decoder, const AVFrame& picture,
                    bool decode_failed);
