// However many threads a conversion runs on, its result is the same file, byte for byte; x264,
// x265 and SVT-AV1, which share their work out by the thread count, give the same file for the
// same count.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "batch/worker_fixture.h"

namespace {

struct ThreadCase {
  const char* name;
  const char* clip;
  const char* format;  // as the format list shows it
  const char* size;
  bool any_count = true;  // the same bytes whatever the count, not only for the same one
};

// Every format from a progressive recording with AC-3 sound; an interlaced one deinterlaced
// and kept interlaced on a DVD; one whose pictures change size part way.
constexpr ThreadCase kCases[] = {
    {"Avi", "flash_beep.mts", "Avi", "640x368"},
    {"FLV", "flash_beep.mts", "FLV", "640x368"},
    {"MP4", "flash_beep.mts", "MP4", "640x368"},
    {"MP4H264", "flash_beep.mts", "MP4 H.264", "640x368", false},
    {"MP4H265", "flash_beep.mts", "MP4 H.265", "320x240", false},
    {"MkvAv1", "flash_beep.mts", "MKV AV1", "320x240", false},
    {"MPG2", "flash_beep.mts", "MPG2", "640x368"},
    {"WMV", "flash_beep.mts", "WMV", "640x368"},
    {"MPG1", "flash_beep.mts", "MPG1", "640x368"},
    {"InterlacedToAvi", "interlaced_50.mts", "Avi", "1280x720"},
    {"InterlacedToDvd", "interlaced_50.mts", "MPG2", "720x576"},
    {"ResizedToMp4", "resized_interlaced.mts", "MP4", "640x368"},
};

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class SameBytes : public WorkerTest, public ::testing::WithParamInterface<ThreadCase> {
 protected:
  // The result of converting the listed clip on `threads` threads (0: one per core).
  std::string ConvertOn(int threads) {
    engine->settings.thread_count = threads;
    SaveInto(scratch / ("threads_" + std::to_string(threads)));
    queue.ConvertAgain(queue.At(0).id);
    const std::vector<RowOutcome> outcomes = RunBatch();
    if (outcomes.size() != 1 || !outcomes[0].converted) {
      ADD_FAILURE() << "not converted on " << threads
                    << " threads: " << (outcomes.empty() ? "no row" : outcomes[0].failure);
      return {};
    }
    return FileBytes(outcomes[0].output);
  }
};

// More threads than the machine has cores, too: the stages then wait on each other most.
TEST_P(SameBytes, WithOneThreadOneACoreOrMore) {
  const ThreadCase& c = GetParam();
  UseFormat(c.format);
  UseSize(c.size);
  AddSource(c.clip, "clip.mts");
  if (!c.any_count) {
    const std::string two_threads = ConvertOn(2);
    ASSERT_FALSE(two_threads.empty());
    EXPECT_TRUE(ConvertOn(2) == two_threads) << "two threads again";
    return;
  }
  const std::string one_thread = ConvertOn(1);
  ASSERT_FALSE(one_thread.empty());
  EXPECT_TRUE(ConvertOn(0) == one_thread) << "one thread per core";
  EXPECT_TRUE(ConvertOn(5) == one_thread) << "five threads";
}

INSTANTIATE_TEST_SUITE_P(Conversions, SameBytes, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
