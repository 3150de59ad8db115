/*
 * Tests RecordingProblem and RecordingFormat. RecordingProblem answers with an empty string for a
 * file fit to read as a recording, and otherwise with one of the named constants or a short
 * message. RecordingFormat names the demuxer a file's bytes call for, or gives null. Inputs are
 * bundled clips or files written into a scratch directory: lists and playlists naming a real clip,
 * bytes that only look like a stream or a movie, special files, and real recordings damaged on
 * purpose.
 */
#include "engine/input/recording_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/media_probe.h"

namespace {

// Binary mode writes NULs and line ends exactly as given.
void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Eight packets that carry the sync byte where it belongs but nothing a demuxer can use.
std::string SyncBytesOnly() {
  std::string packets;
  // Each packet is the sync byte plus 187 filler bytes, 188 in all, so the eight make 1504 bytes.
  for (int packet = 0; packet < 8; ++packet) packets += '\x47' + std::string(187, '\xff');
  return packets;
}

TEST(RecordingCheckTest, TransportStreamsOfBothPacketSizesAreAccepted) {
  // The .mts and .m2ts clips and the .ts one cover both packet sizes; a truncated clip still
  // passes.
  for (const char* clip : {"avchd.mts", "interlaced.m2ts", "tiny.ts", "truncated.mts"}) {
    EXPECT_EQ(RecordingProblem(ClipPath(clip)), "") << clip;
  }
}

// A list naming a real recording elsewhere must not lead the libraries to open it.
TEST(RecordingCheckTest, PlaylistsListsAndOtherFormatsAreRefused) {
  ScratchDir scratch;
  const std::string clip = ClipPath("avchd.mts").string();
  const std::vector<std::pair<std::string, std::string>> files = {
      {"playlist.mts", "#EXTM3U\n#EXTINF:3,\n" + clip + "\n"},
      {"hls.mts", "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3,\n" + clip + "\n#EXT-X-ENDLIST\n"},
      {"concat.mts", "ffconcat version 1.0\nfile '" + clip + "'\n"},
      {"plain_list.m2ts", clip + "\n"},
      {"sync_bytes_only.mts", SyncBytesOnly()},
      {"one_packet.mts", SyncBytesOnly().substr(0, 188)},
  };
  for (const auto& [name, content] : files) {
    WriteFile(scratch / name, content);
    // Every file here has a .mts or .m2ts name, so refusal has to come from its content, not its
    // extension.
    EXPECT_EQ(RecordingProblem(scratch / name), kNotARecording) << name;
  }
  for (const char* clip_name : {"not_media.mts", "empty.mts", "video_only.avi", "tone.wav"}) {
    EXPECT_EQ(RecordingProblem(ClipPath(clip_name)), kNotARecording) << clip_name;
  }
}

TEST(RecordingCheckTest, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
  ScratchDir scratch;
  // A FIFO with no writer would hold up an ordinary open; the check must answer kNotAFile at once.
  ASSERT_EQ(mkfifo((scratch / "fifo.mts").c_str(), 0600), 0);
  std::filesystem::create_symlink(ClipPath("avchd.mts"), scratch / "link.mts");
  std::filesystem::create_symlink(scratch / "gone.mts", scratch / "dangling.mts");
  EXPECT_EQ(RecordingProblem(scratch / "fifo.mts"), kNotAFile);
  EXPECT_EQ(RecordingProblem(scratch.path()), kNotAFile);
  EXPECT_EQ(RecordingProblem("/dev/null"), kNotAFile);
  // A missing file, a link to one and a path through a regular file all count as absent, not as
  // unreadable.
  EXPECT_EQ(RecordingProblem(scratch / "missing.mts"), kNoSuchFile);
  EXPECT_EQ(RecordingProblem(scratch / "dangling.mts"), kNoSuchFile);
  EXPECT_EQ(RecordingProblem(ClipPath("avchd.mts") / "inside.mts"), kNoSuchFile);
  // A link to a real recording is followed and accepted.
  EXPECT_EQ(RecordingProblem(scratch / "link.mts"), "");
}

TEST(RecordingCheckTest, AFileThatCannotBeOpenedCannotBeRead) {
  // Root is not held back by permission bits, so the locked file would open and the expectation
  // would fail.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  ScratchDir scratch;
  std::filesystem::copy_file(ClipPath("tiny.ts"), scratch / "locked.mts");
  std::filesystem::permissions(scratch / "locked.mts", std::filesystem::perms::none);
  EXPECT_EQ(RecordingProblem(scratch / "locked.mts"), "cannot be read: permission denied");
}

TEST(RecordingCheckTest, APathOverTheSystemsLimitIsToldSo) {
  // Each component is 301 characters with its slash; fifteen make 4515 before the file name is
  // added.
  const std::string too_long = "/" + std::string(300, 'd');
  std::string path;
  for (int depth = 0; depth < 15; ++depth) path += too_long;
  EXPECT_EQ(RecordingProblem(path + "/clip.mts"), "the path is too long");
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads every byte to the end of the file, NULs and whitespace included.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Junk before the first packet, or one sync byte in twenty damaged (192-byte packets: the sync
// byte follows a 4-byte time stamp); the demuxer reads through both, as the stock tool does.
std::string WithLeadingJunk(std::string recording) {
  std::string junk(1000, '\0');
  // A fixed formula, so every run writes the same 1000 bytes of junk.
  for (size_t at = 0; at < junk.size(); ++at) junk[at] = static_cast<char>((at * 37 + 11) % 251);
  return junk + recording;
}

std::string WithDamagedSyncBytes(std::string recording, size_t first_packet) {
  // The sync byte sits 4 bytes into each 192-byte packet, and every twentieth packet loses it:
  // with first_packet 3 the bytes zeroed are 580, 4420, 8260 and so on.
  for (size_t at = first_packet * 192 + 4; at < recording.size(); at += 20 * 192) recording[at] = 0;
  return recording;
}

TEST(RecordingCheckTest, LeadingJunkAndScatteredSyncDamageAreReadThrough) {
  ScratchDir scratch;
  const std::string recording = FileBytes(ClipPath("card_sync.mts"));
  // both.mts damages the sync bytes before adding the junk, so packet offsets count from the
  // recording's own start.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"junk.mts", WithLeadingJunk(recording)},
      {"first_sync_damaged.mts", WithDamagedSyncBytes(recording, 0)},
      {"sync_damaged.mts", WithDamagedSyncBytes(recording, 3)},
      {"both.mts", WithLeadingJunk(WithDamagedSyncBytes(recording, 7))},
  };
  for (const auto& [name, content] : files) {
    WriteFile(scratch / name, content);
    EXPECT_EQ(RecordingProblem(scratch / name), "") << name;
  }
}

// What a file is goes by its bytes: a movie named .mts is still read as a movie, and a
// transport stream named .mp4 as a transport stream.
TEST(RecordingCheckTest, SourcesAreOpenedWithTheDemuxerTheirBytesCallFor) {
  ScratchDir scratch;
  std::filesystem::copy_file(ClipPath("movie_h264.mp4"), scratch / "movie.mts");
  std::filesystem::copy_file(ClipPath("tiny.ts"), scratch / "stream.mp4");
  WriteFile(scratch / "notes.mp4", "ffconcat version 1.0\nfile 'movie.mts'\n");
  const std::vector<std::pair<std::filesystem::path, const char*>> files = {
      {ClipPath("avchd.mts"), "mpegts"},
      {scratch / "stream.mp4", "mpegts"},
      {ClipPath("movie_h265_10bit_422.mp4"), "mov,mp4,m4a,3gp,3g2,mj2"},
      {ClipPath("movie_h264_10bit_422.mov"), "mov,mp4,m4a,3gp,3g2,mj2"},
      {scratch / "movie.mts", "mov,mp4,m4a,3gp,3g2,mj2"},
  };
  for (const auto& [file, demuxer] : files) {
    const AVInputFormat* format = RecordingFormat(file);
    ASSERT_NE(format, nullptr) << file;
    // Compared by name; for movies that is the library's joint mov/mp4 demuxer name.
    EXPECT_STREQ(format->name, demuxer) << file;
  }
  EXPECT_EQ(RecordingFormat(scratch / "notes.mp4"), nullptr);
  EXPECT_EQ(RecordingFormat(ClipPath("video_only.avi")), nullptr);
}

TEST(RecordingCheckTest, CamerasMoviesAreAcceptedAndWhatOnlyLooksLikeOneIsNot) {
  for (const char* clip : {"movie_h264.mp4", "movie_h264_10bit_422.mov", "movie_h265_10bit_422.mp4",
                           "movie_h265_2160p.mp4"}) {
    EXPECT_EQ(RecordingProblem(ClipPath(clip)), "") << clip;
  }
  ScratchDir scratch;
  const std::string movie = FileBytes(ClipPath("movie_h264.mp4"));
  // type_only needs the length-taking constructor because its box header holds NULs that would end
  // a plain C string; its first four bytes give the box a size of 16.
  const std::vector<std::pair<std::string, std::string>> files = {
      // A file type box and nothing a demuxer can use.
      {"type_only.mp4", std::string("\0\0\0\x10"
                                    "ftypisom\0\0\0\0",
                                    16) +
                            std::string(64, 'x')},
      {"first_box_only.mp4", movie.substr(0, 32)},
      {"list.mp4", "ffconcat version 1.0\nfile '" + ClipPath("movie_h264.mp4").string() + "'\n"},
  };
  for (const auto& [name, content] : files) {
    WriteFile(scratch / name, content);
    EXPECT_EQ(RecordingProblem(scratch / name), kNotARecording) << name;
  }
}

}  // namespace
