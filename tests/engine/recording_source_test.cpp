/*
 * Tests RecordingSource, which joins a list of file parts into one byte stream read through the
 * AVIOContext from io(). Open refuses the whole list when the list is empty or any part is not a
 * regular file. Changed() tells, once reading ends, whether a part was cut short, grown or
 * replaced while it was being read.
 */
#include "engine/input/recording_source.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/media_probe.h"

namespace {

namespace fs = std::filesystem;

class RecordingSourceTest : public ::testing::Test {
 protected:
  // A part of the whole file.
  SourcePart Write(const std::string& name, const std::string& bytes) {
    const fs::path path = scratch_ / name;
    // The stream is a temporary, destroyed and so flushed at the end of this statement, before the
    // part is opened.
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
  // 6 + 0 + 6 bytes: the empty part adds nothing and does not end the stream.
  EXPECT_EQ(source->size(), 12);
  EXPECT_EQ(avio_size(source->io()), 12);
  std::string read(20, '\0');
  // Asks for 20 bytes, more than there are; a negative error code is clamped to 0 before the
  // substr below.
  const int got = avio_read(source->io(), reinterpret_cast<unsigned char*>(read.data()), 20);
  EXPECT_EQ(read.substr(0, static_cast<size_t>(std::max(got, 0))), "first,second");
  // A seek lands in the part that holds the byte.
  EXPECT_EQ(avio_seek(source->io(), 5, SEEK_SET), 5);
  EXPECT_EQ(avio_r8(source->io()), ',');
  // Byte 6 is the first of the third part, so reading carries on across the boundary and past the
  // empty part.
  EXPECT_EQ(avio_r8(source->io()), 's');
}

TEST_F(RecordingSourceTest, APartThatIsNoRegularFileOpensNothing) {
  const SourcePart real = Write("real", "bytes");
  fs::create_symlink(real.file, scratch_ / "link");
  fs::create_directory(scratch_ / "folder");
  for (const fs::path& part : {scratch_ / "link", scratch_ / "folder", scratch_ / "missing"}) {
    // Each list starts with a good part, so one bad part is enough to refuse it all; a link is
    // refused even though it points at a regular file.
    EXPECT_FALSE(RecordingSource::Open({real, Whole(part)})) << part;
  }
  EXPECT_FALSE(RecordingSource::Open({}));
}

struct PartChange {
  const char* name;
  std::function<void(const fs::path& first, const fs::path& second)> change;
  // Whether Changed() must report the change once reading ends.
  bool told;
};

void PrintTo(const PartChange& change, std::ostream* out) {
  *out << change.name;
}

class ChangedPartTest : public ::testing::TestWithParam<PartChange> {};

// A file changed while the recording is read (cut short, copied on, replaced) is told at the
// end, however far the reading had got: the result would be neither recording.
TEST_P(ChangedPartTest, IsToldAtTheEnd) {
  ScratchDir scratch;
  const fs::path first = scratch / "first";
  const fs::path second = scratch / "second";
  constexpr size_t kPartSize = 300000;
  std::ofstream(first, std::ios::binary) << std::string(kPartSize, 'a');
  std::ofstream(second, std::ios::binary) << std::string(kPartSize, 'b');
  const auto source = RecordingSource::Open(
      {{first, std::nullopt, std::nullopt}, {second, std::nullopt, std::nullopt}});
  ASSERT_TRUE(source);

  std::vector<unsigned char> buffer(1000);
  ASSERT_EQ(avio_read(source->io(), buffer.data(), 1000), 1000);
  // The change lands after reading has already started in the first part.
  GetParam().change(first, second);
  int64_t read = 1000;
  // Reads to the end, stopping at 0 or at an error code.
  for (int got = 0; (got = avio_read(source->io(), buffer.data(), 1000)) > 0;) read += got;
  EXPECT_EQ(source->Changed(), GetParam().told);
  if (!GetParam().told) {
    // Only an untouched source is held to both parts' full 600000 bytes; after a change the count
    // read is left unchecked.
    EXPECT_EQ(read, int64_t{2 * kPartSize});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedPartTest,
    ::testing::Values(
        PartChange{"Unchanged", [](const fs::path&, const fs::path&) {}, false},
        PartChange{"FirstCutShort",
                   [](const fs::path& first, const fs::path&) { fs::resize_file(first, 100000); },
                   true},
        PartChange{"SecondCutShort",
                   [](const fs::path&, const fs::path& second) { fs::resize_file(second, 10); },
                   true},
        PartChange{"SecondStillBeingCopied",
                   [](const fs::path&, const fs::path& second) {
                     std::ofstream(second, std::ios::binary | std::ios::app) << "more";
                   },
                   true},
        PartChange{"FirstReplaced",
                   [](const fs::path& first, const fs::path&) {
                     // The replacement has the same 300000 bytes as before, so the change must be
                     // told even though no length changed.
                     const fs::path other = first.parent_path() / "other";
                     std::ofstream(other, std::ios::binary) << std::string(300000, 'c');
                     fs::rename(other, first);
                   },
                   true}),
    [](const ::testing::TestParamInfo<PartChange>& info) { return std::string(info.param.name); });

}  // namespace
