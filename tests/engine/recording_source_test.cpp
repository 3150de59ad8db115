#include "engine/recording_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/media_probe.h"

namespace {

namespace fs = std::filesystem;

class RecordingSourceTest : public ::testing::Test {
 protected:
  // A part of the whole file.
  SourcePart Write(const std::string& name, const std::string& bytes) {
    const fs::path path = scratch_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return Whole(path);
  }
  static SourcePart Whole(const fs::path& file) { return {file, std::nullopt, std::nullopt}; }

  ScratchDir scratch_;
};

TEST_F(RecordingSourceTest, ReadsThePartsOneAfterAnotherAsOneStream) {
  const auto source =
      RecordingSource::Open({Write("a", "first,"), Write("b", ""), Write("c", "second")});
  ASSERT_TRUE(source);
  EXPECT_EQ(source->size(), 12);
  EXPECT_EQ(avio_size(source->io()), 12);
  std::string read(20, '\0');
  const int got = avio_read(source->io(), reinterpret_cast<unsigned char*>(read.data()), 20);
  EXPECT_EQ(read.substr(0, static_cast<size_t>(std::max(got, 0))), "first,second");
  // A seek lands in the part that holds the byte.
  EXPECT_EQ(avio_seek(source->io(), 5, SEEK_SET), 5);
  EXPECT_EQ(avio_r8(source->io()), ',');
  EXPECT_EQ(avio_r8(source->io()), 's');
}

TEST_F(RecordingSourceTest, APartThatIsNoRegularFileOpensNothing) {
  const SourcePart real = Write("real", "bytes");
  fs::create_symlink(real.file, scratch_ / "link");
  fs::create_directory(scratch_ / "folder");
  for (const fs::path& part : {scratch_ / "link", scratch_ / "folder", scratch_ / "missing"}) {
    EXPECT_FALSE(RecordingSource::Open({real, Whole(part)})) << part;
  }
  EXPECT_FALSE(RecordingSource::Open({}));
}

}  // namespace
