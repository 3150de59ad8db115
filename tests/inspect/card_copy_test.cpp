#include "inspect/card_copy.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "inspect/card_days.h"
#include "inspect/copy_manifest.h"
#include "support/media_probe.h"
#include "support/movie_card_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr char kCardDays[] = "2024-06-01 \u2013 2024-06-03";

void Save(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Load(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Noise(size_t bytes) {
  std::mt19937 generator(7);
  std::string noise(bytes, '\0');
  for (char& c : noise) c = static_cast<char>(generator());
  return noise;
}

// An XAVC S card shot on two days, with a folder a camera leaves empty and, where asked, a
// large file in the middle of the card's order (after the clips, before the proxies) so that
// a copy can be stopped inside it.
void MakeCard(const fs::path& card, size_t large_bytes = 0) {
  WriteXavcCard(card, {{ClipPath("movie_h264.mp4"), "2024-06-01T10:15:00+02:00", "ILCE-7M4"},
                       {ClipPath("movie_h264.mp4"), "2024-06-03T23:59:58-05:00", "ILCE-7M4"}});
  fs::create_directories(card / "DCIM" / "100MSDCF");
  Save(card / "AVF_INFO" / "AVIN0001.BNP", std::string(64, '\x01'));
  if (large_bytes > 0)
    Save(card / "PRIVATE" / "M4ROOT" / "GENERAL" / "LARGE.BIN", Noise(large_bytes));
}

// Every entry with its size, mode, modification and change times and, for files, digest: the
// change time moves with any write to an entry's data or facts.
std::string Snapshot(const fs::path& folder) {
  return RunCommand("cd " + ShellQuote(folder.string()) +
                    " && find . -printf '%P %y %s %m %T@ %C@\\n' | sort && find . -type f "
                    "-exec sha256sum {} + | sort");
}

// What a copy should show of the card: names, kinds, sizes, modes and modification times.
std::string Listing(const fs::path& folder) {
  return RunCommand(
      "cd " + ShellQuote(folder.string()) +
      " && find . -mindepth 1 ! -name SHA256SUMS -printf '%P %y %s %m %T@\\n' | sort");
}

bool ManifestChecks(const fs::path& copy) {
  return RunCommand("cd " + ShellQuote(copy.string()) +
                    " && sha256sum --check --strict --quiet SHA256SUMS >/dev/null 2>&1 && echo "
                    "verified") == "verified\n";
}

size_t FileCount(const fs::path& folder) {
  size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    count += entry.is_regular_file();
  return count;
}

CardCopyOutcome Copy(const fs::path& card, const fs::path& destination) {
  CardCopyEvents events;
  return CopyCard(card, destination, events);
}

std::string Problems(const CardCopyOutcome& outcome) {
  std::string all = outcome.failure + "\n";
  for (const std::string& problem : outcome.problems) all += problem + "\n";
  return all;
}

TEST(CardCopyTest, CopiesTheWholeCardIntoItsDaysAndVerifiesEveryFile) {
  ScratchDir card;
  MakeCard(card.path());
  const std::string card_before = Snapshot(card.path());
  ScratchDir destination;
  std::vector<CardCopyProgress> told;
  CardCopyEvents events;
  events.progress = [&](const CardCopyProgress& progress) { told.push_back(progress); };

  const CardCopyOutcome outcome = CopyCard(card.path(), destination.path(), events);
  ASSERT_TRUE(outcome.ok) << Problems(outcome);
  EXPECT_EQ(outcome.destination, destination / kCardDays);
  EXPECT_EQ(Listing(outcome.destination), Listing(card.path()));
  EXPECT_TRUE(ManifestChecks(outcome.destination));
  EXPECT_EQ(ReadManifest(outcome.destination).size(), FileCount(card.path()));
  EXPECT_EQ(outcome.files_copied, FileCount(card.path()));
  // No temporary file is left.
  EXPECT_EQ(FileCount(outcome.destination), FileCount(card.path()) + 1);
  // Nothing on the card was written, not even a file's facts.
  EXPECT_EQ(Snapshot(card.path()), card_before);
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back().bytes_done, told.back().bytes_total);
  EXPECT_EQ(told.back().files_done, told.back().files_total);

  // Started again, it finds everything done and copies nothing.
  const std::string manifest = Load(outcome.destination / kManifestName);
  const CardCopyOutcome again = Copy(card.path(), destination.path());
  ASSERT_TRUE(again.ok) << Problems(again);
  EXPECT_EQ(again.files_copied, 0u);
  EXPECT_EQ(again.files_kept, FileCount(card.path()));
  EXPECT_EQ(Load(outcome.destination / kManifestName), manifest);
}

// Each size the copy writes in its own way: nothing, less than a sector, whole sectors
// (written past the page cache), a whole block of the reading, and blocks with a piece after
// (whose piece goes through the cache). Each is copied byte for byte.
TEST(CardCopyTest, FilesOfEveryShapeAreCopiedByteForByte) {
  ScratchDir card;
  const std::vector<size_t> sizes = {0, 1, 4095, 4096, 3 << 12, 8 << 20, (20 << 20) + 123};
  const std::string noise = Noise(sizes.back());
  for (size_t index = 0; index < sizes.size(); ++index) {
    Save(card / "DCIM" / "100TEST" / ("F" + std::to_string(index) + ".BIN"),
         noise.substr(index, sizes[index]));
  }
  ScratchDir destination;
  const CardCopyOutcome outcome = Copy(card.path(), destination.path());
  ASSERT_TRUE(outcome.ok) << Problems(outcome);
  EXPECT_TRUE(ManifestChecks(outcome.destination));
  for (size_t index = 0; index < sizes.size(); ++index) {
    const std::string name = "F" + std::to_string(index) + ".BIN";
    EXPECT_TRUE(Load(outcome.destination / "DCIM" / "100TEST" / name) ==
                noise.substr(index, sizes[index]))
        << name;
  }
}

TEST(CardCopyTest, KilledHalfWayAndStartedAgainItEndsWithTheSameManifest) {
  ScratchDir card;
  MakeCard(card.path(), 40 << 20);
  ScratchDir in_one_go;
  const CardCopyOutcome reference = Copy(card.path(), in_one_go.path());
  ASSERT_TRUE(reference.ok) << Problems(reference);

  ScratchDir destination;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CardCopyEvents events;
    events.progress = [](const CardCopyProgress& progress) {
      if (progress.bytes_done * 2 > progress.bytes_total) raise(SIGKILL);
    };
    CopyCard(card.path(), destination.path(), events);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the copy was not killed half way";
  const fs::path copy = destination / kCardDays;
  // What was listed before the kill holds, and the file in the making is not listed.
  EXPECT_TRUE(ManifestChecks(copy));
  const size_t listed_before = ReadManifest(copy).size();
  EXPECT_GT(listed_before, 0u);
  EXPECT_LT(listed_before, FileCount(card.path()));
  EXPECT_TRUE(fs::exists(copy / "PRIVATE" / "M4ROOT" / "GENERAL" / ".LARGE.BIN.tovalin-copy"))
      << "the kill did not come inside the large file";

  const CardCopyOutcome resumed = Copy(card.path(), destination.path());
  ASSERT_TRUE(resumed.ok) << Problems(resumed);
  EXPECT_EQ(resumed.files_kept, listed_before);
  EXPECT_EQ(Load(copy / kManifestName), Load(reference.destination / kManifestName));
  EXPECT_EQ(Listing(copy), Listing(card.path()));
  EXPECT_TRUE(ManifestChecks(copy));
}

TEST(CardCopyTest, ACardThatDisappearsEndsTheCopyWithAClearFailure) {
  ScratchDir scratch;
  const fs::path card = scratch / "card";
  MakeCard(card, 40 << 20);
  ScratchDir destination;
  CardCopyEvents events;
  // Pulled out while the large file is copied (progress is told every 16 MB, counting the
  // copying and the reading back as half each, so at the latest with its last block): it is
  // read to its end from the open file, and the next file cannot be opened.
  events.progress = [&](const CardCopyProgress& progress) {
    if (progress.file.filename() == "LARGE.BIN" && fs::exists(card)) {
      fs::rename(card, scratch / "pulled out");
    }
  };
  const CardCopyOutcome outcome = CopyCard(card, destination.path(), events);
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.failure.find("the card cannot be read any more"), std::string::npos)
      << outcome.failure;
  EXPECT_NE(outcome.failure.find("start the same copy to continue"), std::string::npos);

  // Put back, the copy ends where it stopped. The files read from the card before it went
  // were still read back and kept, those told of and those whose reading back was under way.
  fs::rename(scratch / "pulled out", card);
  const CardCopyOutcome resumed = Copy(card, destination.path());
  ASSERT_TRUE(resumed.ok) << Problems(resumed);
  EXPECT_GE(resumed.files_kept, 2u);
  EXPECT_EQ(resumed.files_kept + resumed.files_copied, FileCount(card));
  EXPECT_TRUE(ManifestChecks(resumed.destination));
}

TEST(CardCopyTest, AFileInTheWayIsNeverOverwritten) {
  ScratchDir card;
  MakeCard(card.path());
  ScratchDir destination;
  const fs::path copy = destination / kCardDays;
  const fs::path in_the_way = copy / "PRIVATE" / "M4ROOT" / "CLIP" / "C0001M01.XML";
  Save(in_the_way, "a file of the same name that is not the card's");
  // The same bytes as the card's, with another time: checked and listed, not copied again.
  const fs::path same = copy / "AVF_INFO" / "AVIN0001.BNP";
  Save(same, std::string(64, '\x01'));

  const CardCopyOutcome outcome = Copy(card.path(), destination.path());
  EXPECT_FALSE(outcome.ok);
  ASSERT_EQ(outcome.problems.size(), 1u) << Problems(outcome);
  EXPECT_NE(outcome.problems[0].find("C0001M01.XML: already there and not the card's file"),
            std::string::npos);
  EXPECT_EQ(Load(in_the_way), "a file of the same name that is not the card's");
  const ManifestEntries listed = ReadManifest(copy);
  EXPECT_FALSE(listed.contains("PRIVATE/M4ROOT/CLIP/C0001M01.XML"));
  EXPECT_TRUE(listed.contains("AVF_INFO/AVIN0001.BNP"));
  EXPECT_EQ(listed.size(), FileCount(card.path()) - 1);
  EXPECT_TRUE(ManifestChecks(copy));
}

TEST(CardCopyTest, ADestinationInsideTheCardIsRefusedBeforeAnythingIsWritten) {
  ScratchDir card;
  MakeCard(card.path());
  const std::string card_before = Snapshot(card.path());
  const CardCopyOutcome outcome = Copy(card.path(), card / "DCIM" / "backup");
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.failure.find("inside the card"), std::string::npos) << outcome.failure;
  EXPECT_EQ(Snapshot(card.path()), card_before);
}

TEST(CardDaysTest, NamesTheFirstAndLastDayOrOneDay) {
  const auto dated = [](std::vector<std::string> dates) {
    CardScan scan;
    for (const std::string& date : dates) {
      Recording recording;
      recording.recorded_at = date;
      scan.recordings.push_back(recording);
    }
    return scan;
  };
  EXPECT_EQ(CardDaysName(dated({"2024-06-03T08:00:00+02:00", "", "2024-06-01T23:00:00-05:00",
                                "2024-06-02T12:00:00"}),
                         {}),
            kCardDays);
  EXPECT_EQ(CardDaysName(dated({"2024-06-01T10:00:00+02:00", "2024-06-01T11:00:00+02:00"}), {}),
            "2024-06-01");
  // Without a dated recording, the files' own times tell the days.
  ScratchDir files;
  Save(files / "a", "a");
  Save(files / "b", "b");
  fs::last_write_time(files / "a", fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  const std::string days = CardDaysName(dated({""}), {files / "a", files / "b"});
  EXPECT_EQ(days.size(), std::string(kCardDays).size()) << days;
  EXPECT_EQ(CardDaysName(dated({}), {}), "");
}

}  // namespace
