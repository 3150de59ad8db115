// The media libraries' messages kept for the row being converted.

#include "batch/library_log.h"

#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "batch/worker_fixture.h"

namespace {

class LibraryLogTest : public WorkerTest {
 protected:
  static void SetUpTestSuite() { InstallLibraryLog(); }
};

TEST_F(LibraryLogTest, ARowKeepsWhatTheLibrariesSayWhileItRunsAndNothingElse) {
  av_log(nullptr, AV_LOG_INFO, "before the row\n");
  StartRowLog();
  av_log(nullptr, AV_LOG_WARNING, "a warning\n");
  av_log(nullptr, AV_LOG_INFO, "a note\n");
  av_log(nullptr, AV_LOG_DEBUG, "chatter\n");
  EXPECT_EQ(TakeRowLog(), "a warning\na note\n");
  av_log(nullptr, AV_LOG_INFO, "after the row\n");
  StartRowLog();
  EXPECT_EQ(TakeRowLog(), "");
}

TEST_F(LibraryLogTest, AFloodOfWarningsIsCutShort) {
  StartRowLog();
  const std::string line(100, 'w');
  for (int count = 0; count < 100000; ++count)
    av_log(nullptr, AV_LOG_WARNING, "%s\n", line.c_str());
  const std::string log = TakeRowLog();
  EXPECT_LT(log.size(), 300u * 1024);
  EXPECT_TRUE(log.ends_with("...\n"));
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Each row keeps the messages of its own passes: the sound copied out once, the picture pass
// and the final pass each into an AVI.
TEST_F(LibraryLogTest, EachRowOfABatchHasTheLogOfItsOwnConversion) {
  AddSource("avchd.mts", "a/first.mts");
  AddSource("truncated.mts", "b/second.mts");
  WorkerHooks hooks;
  hooks.keep_library_log = true;
  const std::vector<RowOutcome> outcomes = RunBatch(hooks);
  ASSERT_EQ(outcomes.size(), 2u);
  for (const RowOutcome& outcome : outcomes) {
    SCOPED_TRACE(outcome.title);
    EXPECT_EQ(Count(outcome.log, "Output #0, ac3"), 1u);
    EXPECT_EQ(Count(outcome.log, "Output #0, avi"), 2u);
  }
}

}  // namespace
