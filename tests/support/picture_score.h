#pragma once

// How close a file's pictures come to the pictures they were made from, as luma PSNR.

#include <filesystem>
#include <string>

// The luma PSNR, in dB, of a file's pictures against reference pictures made by an ffmpeg
// lavfi source. Each picture is paired with the reference picture at the same time, both
// counted from their first picture. The filter chains (empty for none) make the two
// comparable: a field taken apart, every other picture picked, a size. NaN when ffmpeg could
// not score; a large number for identical pictures.
double LumaPsnr(const std::filesystem::path& file, const std::string& file_filters,
                const std::string& reference_source, const std::string& reference_filters);

// The top field's instants of a 50p original interlaced into 25 pictures a second: its even
// pictures; the bottom field's are the odd ones.
inline constexpr char kTopFieldInstants[] = "select='not(mod(n\\,2))'";
inline constexpr char kBottomFieldInstants[] = "select='mod(n\\,2)'";
