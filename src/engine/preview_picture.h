#pragma once

// Shows every tenth decoded picture on the preview surface while the preview is on, fitted
// to the surface with its display aspect kept and centred.

#include "engine/engine.h"

// Called for every picture a video decoder gives out; `decode_failed` when the decoding call
// that gave it failed. The count of pictures runs on from job to job.
void PreviewPicture(Engine& engine, const AVCodecContext& decoder, const AVFrame& picture,
                    bool decode_failed);
