// The speed choice reaches the encoders as their own presets: each speed encodes with settings
// of its own. (Balanced sets no preset: bench/same_bytes.sh shows its results are those of
// before the choice existed.)

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "batch/worker_fixture.h"

namespace {

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// x264 and x265 write the settings they encoded with into the stream; SVT-AV1 writes none, so
// its results are told apart by their bytes.
std::string EncoderSettings(const std::string& bytes) {
  const size_t options = bytes.find("options: ");
  if (options == std::string::npos) return bytes;
  return bytes.substr(options, bytes.find('\0', options) - options);
}

class EncoderSpeedTest : public WorkerTest, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string ConvertAt(EncoderSpeed speed, const std::string& name) {
    UntickAll();
    choices.speed = speed;
    AddSource("tiny.ts", name + "/clip.mts");
    const std::vector<RowOutcome> outcomes = RunBatch();
    if (outcomes.size() != 1 || !outcomes[0].converted) {
      ADD_FAILURE() << name << ": " << (outcomes.empty() ? "no row" : outcomes[0].failure);
      return {};
    }
    EXPECT_EQ(DecodeErrors(outcomes[0].output), "") << name;
    return EncoderSettings(FileBytes(outcomes[0].output));
  }
};

TEST_P(EncoderSpeedTest, EachSpeedEncodesWithSettingsOfItsOwn) {
  UseFormat(GetParam());
  UseSize("320x240");
  engine->settings.thread_count = 1;
  std::map<std::string, EncoderSpeed> seen;
  for (const EncoderSpeed speed : {EncoderSpeed::kFastest, EncoderSpeed::kFast,
                                   EncoderSpeed::kBalanced, EncoderSpeed::kSmallFile}) {
    const std::string settings = ConvertAt(speed, std::to_string(static_cast<int>(speed)));
    EXPECT_TRUE(seen.emplace(settings, speed).second)
        << "speed " << static_cast<int>(speed) << " encodes as another speed does";
  }
}

INSTANTIATE_TEST_SUITE_P(Encoders, EncoderSpeedTest,
                         ::testing::Values("MP4 H.264", "MP4 H.265", "MKV AV1"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase_if(name, [](char c) { return !std::isalnum(c); });
                           return name;
                         });

}  // namespace
