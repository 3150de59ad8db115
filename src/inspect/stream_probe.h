#pragma once

// How long a media file plays, found when the file is added to the list.

#include <cstdint>
#include <filesystem>

struct PreviewSurface;

// Blanks the preview (null: no preview), then opens the file, reads enough of it to learn
// its streams and takes the container's duration in whole seconds, cut toward zero: 0 when
// the container tells none. Gives 0, or -1 when the file cannot be opened or its streams
// cannot be read; `duration_seconds` is then left alone. Prints and shows nothing.
int StreamProbe(const std::filesystem::path& path, PreviewSurface* preview,
                std::int32_t& duration_seconds);
