// tovalin-cli --copy-card as a user runs it: the options, the copy's folder on standard
// output, progress and what went wrong on standard error, and the exit status.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/cli_options.h"
#include "cli_runner.h"
#include "support/movie_card_writer.h"

namespace {

namespace fs = std::filesystem;

TEST(CliCardCopyOptionsTest, TakesACardAndADestinationAndNothingElse) {
  // The two values after --copy-card are the card and the destination, in that order, and leave no
  // sources to convert.
  const CliParse parse = ParseCommandLine({"--copy-card", "/media/card", "/backup"});
  ASSERT_TRUE(parse.request) << parse.error;
  ASSERT_TRUE(parse.request->copy_card);
  EXPECT_EQ(parse.request->copy_card->card, "/media/card");
  EXPECT_EQ(parse.request->copy_card->destination, "/backup");
  EXPECT_TRUE(parse.request->sources.empty());

  // Only a card is an error that asks for both.
  EXPECT_NE(ParseCommandLine({"--copy-card", "/media/card"}).error.find("a card and a destination"),
            std::string::npos);
  // A third value is refused, the error naming it.
  EXPECT_NE(ParseCommandLine({"--copy-card", "/media/card", "/backup", "clip.mts"})
                .error.find("'clip.mts' is one file too many"),
            std::string::npos);

  // --convert, before or after, converts the copy; alone it has nothing to convert.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--convert", "--copy-card", "/media/card", "/backup"},
        std::vector<std::string>{"--copy-card", "/media/card", "/backup", "--convert"}}) {
    const CliParse converting = ParseCommandLine(arguments);
    ASSERT_TRUE(converting.request) << converting.error;
    EXPECT_TRUE(converting.request->copy_card->convert);
  }
  // Without --convert the card is only copied.
  EXPECT_FALSE(
      ParseCommandLine({"--copy-card", "/media/card", "/backup"}).request->copy_card->convert);
  // --convert with plain sources and no card copy is refused.
  EXPECT_NE(ParseCommandLine({"--convert", "clip.mts"}).error.find("needs --copy-card"),
            std::string::npos);
}

TEST(CliCardCopyTest, PrintsTheVerifiedCopysFolderWithProgressAndSpeed) {
  ScratchDir scratch;
  // Two recordings on different days, with different UTC offsets.
  WriteXavcCard(scratch / "card",
                {{ClipPath("movie_h264.mp4"), "2024-06-01T10:15:00+02:00", "ILCE-7M4"},
                 {ClipPath("movie_h264.mp4"), "2024-06-03T23:59:58-05:00", "ILCE-7M4"}});
  const CliRun run = RunCli(scratch, "--copy-card card backup");
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  // The folder is named from the first to the last recording day joined by an en dash; the second
  // clip's time falls on the next day in UTC, yet the name ends on its local day. canonical keeps
  // a symlinked scratch folder from changing the expected path.
  const fs::path copy = fs::canonical(scratch.path()) / "backup" / "2024-06-01 \u2013 2024-06-03";
  // Standard output carries the folder alone, on one line.
  EXPECT_EQ(run.output, copy.string() + "\n");
  // Progress, speed, time left and the check's verdict all go to standard error.
  EXPECT_NE(run.errors.find("copying the card: "), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find(" MB/s, "), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find(" left"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("the card's copy is whole"), std::string::npos) << run.errors;
  // The copy holds a SHA256SUMS file that sha256sum --check, run inside the copy's folder, accepts
  // for every file it lists.
  EXPECT_EQ(RunCommand("cd " + ShellQuote(copy.string()) +
                       " && sha256sum --check --quiet SHA256SUMS && echo verified"),
            "verified\n");
}

// The copy's recordings, read from the copy, converted with the other options once it is
// whole; standard output then carries the results alone.
TEST(CliCardCopyTest, ConvertConvertsTheCopysRecordingsWithTheOtherOptions) {
  ScratchDir scratch;
  WriteXavcCard(scratch / "card",
                {{ClipPath("movie_h264.mp4"), "2024-06-01T10:15:00+02:00", "ILCE-7M4"},
                 {ClipPath("movie_h264.mp4"), "2024-06-03T23:59:58-05:00", "ILCE-7M4"}});
  fs::create_directories(scratch / "out");
  // --convert after the copy's arguments, with the options the conversion itself takes.
  const CliRun run =
      RunCli(scratch, "--copy-card card backup --convert --format mkv-original --output-dir out");
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const fs::path out = fs::canonical(scratch.path()) / "out";
  // One result per recording, in card order, each on its own line, and no line for the copy's
  // folder.
  EXPECT_EQ(run.output, (out / "C0001.mkv").string() + "\n" + (out / "C0002.mkv").string() + "\n");
  EXPECT_NE(run.errors.find("the card's copy is whole"), std::string::npos) << run.errors;
  // The second result decodes without error.
  EXPECT_EQ(DecodeErrors(out / "C0002.mkv"), "");
  // The recordings were read from the copy.
  EXPECT_NE(run.errors.find("recorded 2024-06-03 23:59:58-05:00"), std::string::npos) << run.errors;

  // A copy that is not whole converts nothing.
  const CliRun failed = RunCli(scratch, "--copy-card no-card backup --convert");
  // A missing card fails with status 1 and puts nothing on standard output, results included.
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(failed.output, "");
}

TEST(CliCardCopyTest, FailsWithAReasonWhenTheCardIsNotThereOrAFileIsInTheWay) {
  ScratchDir scratch;
  const CliRun missing = RunCli(scratch, "--copy-card no-card backup");
  EXPECT_EQ(missing.exit_status, 1);
  // The error names the card as given on the command line.
  EXPECT_NE(missing.errors.find("no-card: not a folder that can be read"), std::string::npos)
      << missing.errors;
  EXPECT_EQ(missing.output, "");

  WriteXavcCard(scratch / "card",
                {{ClipPath("movie_h264.mp4"), "2024-06-01T10:15:00+02:00", "ILCE-7M4"}});
  // A file the copy would write, already there with other content; a single-day card's folder is
  // named by that one day.
  const fs::path in_the_way =
      scratch / "backup" / "2024-06-01" / "PRIVATE" / "M4ROOT" / "MEDIAPRO.XML";
  fs::create_directories(in_the_way.parent_path());
  RunCommand("echo mine > " + ShellQuote(in_the_way.string()));
  const CliRun blocked = RunCli(scratch, "--copy-card card backup");
  EXPECT_EQ(blocked.exit_status, 1);
  // The clash is reported by the file's name and the run fails.
  EXPECT_NE(blocked.errors.find("MEDIAPRO.XML: already there and not the card's file"),
            std::string::npos)
      << blocked.errors;
  // The file in the way keeps its own content.
  EXPECT_EQ(RunCommand("cat " + ShellQuote(in_the_way.string())), "mine\n");
}

}  // namespace
