/*
 * Checks how a camera's recording date is read from H.264 SEI user-data messages, from the access
 * units and clips that hold them, and how it is turned into text, ISO text and an instant. Small
 * builders (Join, UserData, Mdpm) put SEI payloads together byte by byte, so each case changes one
 * field of an otherwise well-formed message. FindDateInSei takes a unit after its header byte,
 * FindDateInAccessUnit finds that unit among start codes, and ReadRecordingDate works on a whole
 * file. Damaged or cut input is expected to give no date at all rather than a wrong one.
 */
#include "inspect/recording_date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "support/media_probe.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kUuid = {0x17, 0xee, 0x8c, 0x60, 0xf8, 0x4d, 0x11, 0xd9,
                     0x8c, 0xd6, 0x08, 0x00, 0x20, 0x0c, 0x9a, 0x66};

// Concatenates the parts in order; an empty list gives an empty vector.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// One user-data message (type 5) around `body`, its size counted.
Bytes UserData(const Bytes& uuid, const Bytes& body) {
  Bytes message = {5};
  size_t size = uuid.size() + body.size();
  // The size is written as one 0xFF byte per whole 255 and then the remainder, so 316 bytes give
  // {0xFF, 61} and 36 bytes give the single byte 36.
  for (; size >= 255; size -= 255) message.push_back(0xff);
  message.push_back(static_cast<uint8_t>(size));
  return Join({message, uuid, body});
}

// "MDPM", the count and the entries, each a tag and four bytes.
Bytes Mdpm(uint8_t count, const Bytes& entries) {
  // The count is written as given, not counted from the entries, so cases can claim more or fewer
  // entries than actually follow.
  return Join({{'M', 'D', 'P', 'M', count}, entries});
}

// The trailing byte that closes an SEI unit; some cases leave it out or pad after it.
const Bytes kStop = {0x80};
// 2021-01-17 17:33:17, zone +05:30, after an entry the reader skips.
const Bytes kEntries = {0xe0, 0x00, 0x03, 0x01, 0x00, 0x18, 0x0b, 0x20,
                        0x21, 0x01, 0x19, 0x17, 0x17, 0x33, 0x17};

// Offsets are in minutes east of UTC, so +05:30 is 330 and -03:30 is -210.
RecordingDate Date(int year, int month, int day, int hour, int minute, int second,
                   int offset_minutes) {
  return {year, month, day, hour, minute, second, offset_minutes};
}

struct SeiCase {
  const char* what;
  Bytes unit;  // the SEI NAL unit after its header byte
  // Empty where the unit must give no date.
  std::optional<RecordingDate> expected;
};

std::vector<SeiCase> SeiCases() {
  const RecordingDate india = Date(2021, 1, 17, 17, 33, 17, 330);
  // Its header is {5, 36}: 16 UUID bytes plus 'MDPM', the count and 15 entry bytes, 38 bytes in
  // all.
  const Bytes good = UserData(kUuid, Mdpm(3, kEntries));
  return {
      {"a Panasonic clip's date", Join({good, kStop}), india},
      {"without the stop bit", good, india},
      {"trailing zeros", Join({good, kStop, {0, 0}}), india},
      {"summer time is already in the hours: 2019-04-24 22:24:00+02:00",
       Join({UserData(kUuid, Mdpm(2, {0x18, 0x44, 0x20, 0x19, 0x04, 0x19, 0x24, 0x22, 0x24, 0x00})),
             kStop}),
       Date(2019, 4, 24, 22, 24, 0, 120)},
      {"west of UTC with a half hour",
       Join({UserData(kUuid, Mdpm(2, {0x18, 0x27, 0x20, 0x20, 0x02, 0x19, 0x29, 0x23, 0x59, 0x59})),
             kStop}),
       Date(2020, 2, 29, 23, 59, 59, -210)},
      {"zeros escaped against start codes: 2010-06-01 00:00:00 UTC",
       {0x05, 0x1f, 0x17, 0xee, 0x8c, 0x60, 0xf8, 0x4d, 0x11, 0xd9, 0x8c, 0xd6,
        0x08, 0x00, 0x20, 0x0c, 0x9a, 0x66, 'M',  'D',  'P',  'M',  0x02, 0x18,
        0x00, 0x20, 0x10, 0x06, 0x19, 0x01, 0x00, 0x00, 0x03, 0x00, 0x80},
       Date(2010, 6, 1, 0, 0, 0, 0)},
      {"after another message of the same type",
       Join({UserData(Bytes(16, 0xdc), Bytes(20, 'x')), good, kStop}), india},
      {"after a message longer than 255 bytes",
       Join({{0x06}, {0xff, 0x2d}, Bytes(300, 0x11), good, kStop}), india},
      {"the entries that fit, when the count says more", UserData(kUuid, Mdpm(9, kEntries)), india},
      {"nothing", {}, std::nullopt},
      {"another message type only", Join({{0x06, 0x02, 0x11, 0x22}, kStop}), std::nullopt},
      {"another UUID", Join({UserData(Bytes(16, 0x17), Mdpm(3, kEntries)), kStop}), std::nullopt},
      {"not MDPM", Join({UserData(kUuid, Join({{'M', 'D', 'P', 'X', 3}, kEntries})), kStop}),
       std::nullopt},
      {"no time entry",
       Join({UserData(kUuid, Mdpm(2, Bytes(kEntries.begin(), kEntries.end() - 5))), kStop}),
       std::nullopt},
      {"a count of zero", Join({UserData(kUuid, Mdpm(0, kEntries)), kStop}), std::nullopt},
      {"the clock never set (zone bit 7)",
       Join({UserData(kUuid, Mdpm(2, {0x18, 0x8b, 0x20, 0x21, 0x01, 0x19, 0x17, 0x17, 0x33, 0x17})),
             kStop}),
       std::nullopt},
      // Read as hours, 0xF would make the date a moment 15 hours from UTC, where no zone is.
      {"a zone of unknown hours (0xF)",
       Join({UserData(kUuid, Mdpm(2, {0x18, 0x1e, 0x20, 0x21, 0x01, 0x19, 0x17, 0x17, 0x33, 0x17})),
             kStop}),
       std::nullopt},
      {"a zone of unknown hours west of UTC with a half hour",
       Join({UserData(kUuid, Mdpm(2, {0x18, 0x3f, 0x20, 0x21, 0x01, 0x19, 0x17, 0x17, 0x33, 0x17})),
             kStop}),
       std::nullopt},
      {"the furthest zone east: 2021-01-17 17:33:17+14:00",
       Join({UserData(kUuid, Mdpm(2, {0x18, 0x1c, 0x20, 0x21, 0x01, 0x19, 0x17, 0x17, 0x33, 0x17})),
             kStop}),
       Date(2021, 1, 17, 17, 33, 17, 840)},
      {"a digit beyond 9",
       Join({UserData(kUuid, Mdpm(2, {0x18, 0x0b, 0x20, 0x21, 0x0a, 0x19, 0x17, 0x17, 0x33, 0x17})),
             kStop}),
       std::nullopt},
      {"month 13",
       Join({UserData(kUuid, Mdpm(2, {0x18, 0x0b, 0x20, 0x21, 0x13, 0x19, 0x17, 0x17, 0x33, 0x17})),
             kStop}),
       std::nullopt},
      {"the 29th of February in a common year",
       Join({UserData(kUuid, Mdpm(2, {0x18, 0x0b, 0x20, 0x21, 0x02, 0x19, 0x29, 0x17, 0x33, 0x17})),
             kStop}),
       std::nullopt},
      {"hour 24",
       Join({UserData(kUuid, Mdpm(2, {0x18, 0x0b, 0x20, 0x21, 0x01, 0x19, 0x17, 0x24, 0x33, 0x17})),
             kStop}),
       std::nullopt},
      {"unset bytes (0xFF)",
       Join({UserData(kUuid, Mdpm(2, {0x18, 0xff, 0xff, 0xff, 0xff, 0x19, 0xff, 0xff, 0xff, 0xff})),
             kStop}),
       std::nullopt},
      {"a size beyond the unit", Bytes(good.begin(), good.end() - 1), std::nullopt},
      {"cut inside the UUID", Bytes(good.begin(), good.begin() + 10), std::nullopt},
      {"a size that never ends", Bytes(40, 0xff), std::nullopt},
  };
}

// The ASSERT stops at the first case whose presence differs, so a found date is only compared when
// one is expected.
TEST(RecordingDateTest, ReadsTheCameraDateFromSeiUnits) {
  for (const SeiCase& c : SeiCases()) {
    const std::optional<RecordingDate> found = FindDateInSei(c.unit);
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.what;
    if (found) {
      EXPECT_EQ(*found, *c.expected) << c.what << ": " << found->Text();
    }
  }
}

// Results are not checked here; each call must simply return without reading past its input.
TEST(RecordingDateTest, NoCutOrDamagedUnitIsReadOutOfBounds) {
  const Bytes good = Join({UserData(kUuid, Mdpm(3, kEntries)), kStop});
  for (size_t size = 0; size <= good.size(); ++size) {
    // Each cut lives in a buffer of its own size, so that a read past it is caught.
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    FindDateInSei(cut);
    // The same cut behind a start code and an SEI header byte also runs the access-unit search on
    // short input.
    FindDateInAccessUnit(Join({{0, 0, 1, 0x06}, cut}));
  }
  // A fixed seed makes every run damage the same bytes.
  std::mt19937 random(12);
  for (int round = 0; round < 20000; ++round) {
    Bytes damaged = good;
    // One to four bytes are overwritten, chosen by the round number modulo 4.
    for (int flips = 1 + round % 4; flips > 0; --flips) {
      damaged[random() % damaged.size()] = static_cast<uint8_t>(random());
    }
    // The copy is then cut to a random length from 0 up to its full size.
    damaged.resize(random() % (damaged.size() + 1));
    // Damage may still leave a readable date; whatever is accepted must at least have a possible
    // month.
    if (const auto date = FindDateInSei(damaged)) {
      EXPECT_GE(date->month, 1);
      EXPECT_LE(date->month, 12);
    }
  }
}

TEST(RecordingDateTest, FindsTheSeiUnitAmongAnAccessUnitsOthers) {
  // 0x06 is the H.264 NAL header of an SEI unit, added here because FindDateInSei takes the unit
  // without it.
  const Bytes sei = Join({{0x06}, UserData(kUuid, Mdpm(3, kEntries)), kStop});
  // A four-byte start code with an access unit delimiter; the slice below has a three-byte one, so
  // both start code lengths occur.
  const Bytes delimiter = {0, 0, 0, 1, 0x09, 0xf0};
  const Bytes slice = {0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x00, 0x03, 0x01};
  const Bytes with_date = Join({delimiter, {0, 0, 0, 1}, sei, slice});
  ASSERT_TRUE(FindDateInAccessUnit(with_date));
  EXPECT_EQ(FindDateInAccessUnit(with_date)->Text(), "2021-01-17 17:33:17+05:30");

  // The same message in a unit that is not SEI is no date.
  Bytes in_slice = sei;
  // Header 0x01 makes it a non-IDR slice unit with the same payload.
  in_slice[0] = 0x01;
  EXPECT_FALSE(FindDateInAccessUnit(Join({delimiter, {0, 0, 1}, in_slice, slice})));
  // An access unit with no SEI, a bare start code and empty input all give no date.
  EXPECT_FALSE(FindDateInAccessUnit(Join({delimiter, slice})));
  EXPECT_FALSE(FindDateInAccessUnit(Bytes{0, 0, 1}));
  EXPECT_FALSE(FindDateInAccessUnit(Bytes{}));
}

TEST(RecordingDateTest, TextsAndInstantCarryTheOffset) {
  using namespace std::chrono;
  struct Case {
    RecordingDate date;
    const char* text;
    sys_seconds instant;
  };
  // Each instant is the local time minus the offset: 17:33:17 at +05:30 is 12:03:17 UTC, and 23:30
  // at -03:30 is 03:00 on the next day, in the next year.
  const Case cases[] = {
      {Date(2021, 1, 17, 17, 33, 17, 330), "2021-01-17 17:33:17+05:30",
       sys_days{2021y / 1 / 17} + 12h + 3min + 17s},
      {Date(2019, 4, 24, 22, 24, 0, 120), "2019-04-24 22:24:00+02:00",
       sys_days{2019y / 4 / 24} + 20h + 24min},
      {Date(2020, 12, 31, 23, 30, 0, -210), "2020-12-31 23:30:00-03:30",
       sys_days{2021y / 1 / 1} + 3h},
      {Date(2010, 6, 1, 0, 0, 0, 0), "2010-06-01 00:00:00+00:00", sys_days{2010y / 6 / 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.date.Text(), c.text);
    std::string iso = c.text;
    // Index 10 is the space between date and time; the ISO form differs only there.
    iso[10] = 'T';
    EXPECT_EQ(c.date.IsoText(), iso);
    EXPECT_EQ(c.date.Instant(), c.instant) << c.text;
    // Parsing the ISO text must give back the same fields, offset included.
    EXPECT_EQ(ParseIsoDate(iso), c.date) << iso;
  }
}

// A card's playlist may leave the zone out (the camera did not know it); the computer's is
// taken then. Anything else that is not a whole, possible date gives none.
TEST(RecordingDateTest, APlaylistsDateIsReadWithOrWithoutItsZone) {
  // Central European time, spelt out so that no zone database is needed.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  // tzset makes the C library pick up the changed TZ.
  tzset();
  // Under this POSIX rule July is summer time at +02:00, giving 120 minutes, and January is
  // +01:00, giving 60.
  EXPECT_EQ(ParseIsoDate("2021-07-17T17:33:17"), Date(2021, 7, 17, 17, 33, 17, 120));
  EXPECT_EQ(ParseIsoDate("2021-01-17T17:33:17"), Date(2021, 1, 17, 17, 33, 17, 60));
  // TZ is cleared again so that no later test runs in this zone.
  unsetenv("TZ");
  tzset();
  // Rejected: empty text, a date alone, a space instead of T, 30 February, hour 24, an offset
  // without minutes, Z, trailing text and an offset of 25 hours.
  for (const char* text : {"", "2021-01-17", "2021-01-17 17:33:17+05:30", "2021-02-30T10:00:00",
                           "2021-01-17T24:00:00", "2021-01-17T17:33:17+05", "2021-01-17T17:33:17Z",
                           "2021-01-17T17:33:17+05:30x", "2021-01-17T17:33:17+25:00"}) {
    EXPECT_FALSE(ParseIsoDate(text)) << text;
  }
}

TEST(RecordingDateTest, ReadsTheGeneratedCamcorderClipAsMediaInfoDoes) {
  const std::optional<RecordingDate> date = ReadRecordingDate(ClipPath("dated.mts"));
  ASSERT_TRUE(date);
  EXPECT_EQ(date->Text(), "2021-01-17 17:33:17+05:30");
  // The path goes through a shell, hence the quoting; mediainfo ends its output with a newline,
  // which the comparison adds.
  const std::string media_info = RunCommand("mediainfo --Inform='General;%Recorded_Date%' " +
                                            ShellQuote(ClipPath("dated.mts").string()));
  EXPECT_EQ(media_info, date->Text() + "\n");
}

TEST(RecordingDateTest, ClipsWithoutADateGiveNone) {
  // A missing file and files that are not media are expected to give none, just as undated clips
  // do.
  for (const char* clip : {"undated.mts", "avchd.mts", "subtitled.mts", "truncated.mts",
                           "empty.mts", "not_media.mts", "video_only.avi", "missing.mts"}) {
    EXPECT_FALSE(ReadRecordingDate(ClipPath(clip))) << clip;
  }
}

}  // namespace
