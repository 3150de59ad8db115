#include "support/picture_score.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "support/media_probe.h"

namespace {

// A chain that starts both sides at time 0, in one pixel format, after the given filters.
std::string Prepared(const std::string& filters) {
  return (filters.empty() ? "" : filters + ",") + "setpts=PTS-STARTPTS,format=yuv420p";
}

}  // namespace

double LumaPsnr(const std::filesystem::path& file, const std::string& file_filters,
                const std::string& reference_source, const std::string& reference_filters) {
  // ffmpeg's psnr filter pairs the pictures of its two inputs by their time stamps.
  const std::string graph = "[0:v]" + Prepared(file_filters) + "[scored];[1:v]" +
                            Prepared(reference_filters) + "[reference];[scored][reference]psnr";
  const std::string log =
      RunCommand("ffmpeg -nostdin -hide_banner -i " + ShellQuote(file.string()) + " -f lavfi -i " +
                 ShellQuote(reference_source) + " -lavfi " + ShellQuote(graph) + " -f null - 2>&1");
  const size_t at = log.rfind("PSNR y:");
  if (at == std::string::npos) return std::numeric_limits<double>::quiet_NaN();
  const std::string value = log.substr(at + 7, 16);
  if (value.starts_with("inf")) return 1000.0;
  return std::strtod(value.c_str(), nullptr);
}
