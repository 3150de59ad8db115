/*
 * Checks that a recording place is built from MDPM entries only when latitude, longitude and their
 * sides are all present and possible, with the altitude optional, and that a recording's place is
 * read from a file. The Sydney entries form a whole, valid set that each failure case changes by a
 * single tag.
 */
#include "inspect/recording_place.h"

#include <gtest/gtest.h>

#include "support/media_probe.h"

namespace {

// A fraction entry: numerator and denominator, big-endian 16 bits each.
std::array<uint8_t, 4> Fraction(int numerator, int denominator) {
  // Only the low 16 bits of each value are kept; 2448/100 becomes {0x09, 0x90, 0x00, 0x64}.
  return {static_cast<uint8_t>(numerator >> 8), static_cast<uint8_t>(numerator),
          static_cast<uint8_t>(denominator >> 8), static_cast<uint8_t>(denominator)};
}

std::array<uint8_t, 4> Letter(char letter) {
  return {static_cast<uint8_t>(letter), 0, 0, 0};
}

// 33° 51' 24.48" S, 151° 12' 55.08" E, 58 m: -33.8568, 151.2153.
MdpmEntries Sydney() {
  // Each angle is degrees + minutes/60 + seconds/3600: 33 + 51/60 + 24.48/3600 = 33.8568 and 151 +
  // 12/60 + 55.08/3600 = 151.2153. Tag 0xb9 set to 0 keeps the altitude above sea level.
  return {{0xb0, {2, 2, 0, 0}},     {0xb1, Letter('S')},         {0xb2, Fraction(33, 1)},
          {0xb3, Fraction(51, 1)},  {0xb4, Fraction(2448, 100)}, {0xb5, Letter('E')},
          {0xb6, Fraction(151, 1)}, {0xb7, Fraction(12, 1)},     {0xb8, Fraction(5508, 100)},
          {0xb9, {0, 0, 0, 0}},     {0xba, Fraction(58, 1)}};
}

TEST(RecordingPlaceTest, ReadsTheAnglesTheirSidesAndTheAltitude) {
  const std::optional<RecordingPlace> place = PlaceInMdpm(Sydney());
  ASSERT_TRUE(place);
  EXPECT_NEAR(place->latitude, -33.8568, 1e-6);
  EXPECT_NEAR(place->longitude, 151.2153, 1e-6);
  ASSERT_TRUE(place->altitude);
  EXPECT_DOUBLE_EQ(*place->altitude, 58);
  EXPECT_EQ(place->Iso6709(), "-33.8568+151.2153+58.0/");
  EXPECT_EQ(place->Text(), "33.8568\u00b0 S, 151.2153\u00b0 E, 58 m");
}

TEST(RecordingPlaceTest, BlocksWithoutAWholePlaceGiveNone) {
  struct Case {
    const char* what;
    uint8_t tag;
    std::optional<std::array<uint8_t, 4>> value;  // none: the entry is left out
  };
  for (const Case& c : {
           Case{"no latitude side", 0xb1, std::nullopt},
           Case{"a latitude side that is no side", 0xb1, Letter('E')},
           Case{"no longitude minutes", 0xb7, std::nullopt},
           Case{"a zero denominator", 0xb6, Fraction(151, 0)},
           Case{"a latitude beyond the pole", 0xb2, Fraction(91, 1)},
       }) {
    // Each case starts again from the whole Sydney set, so only its one tag is wrong.
    MdpmEntries entries = Sydney();
    if (c.value) {
      entries[c.tag] = *c.value;
    } else {
      entries.erase(c.tag);
    }
    EXPECT_FALSE(PlaceInMdpm(entries)) << c.what;
  }
}

TEST(RecordingPlaceTest, BelowSeaLevelAndWithoutAnAltitude) {
  MdpmEntries entries = Sydney();
  entries[0xb1] = Letter('N');
  entries[0xb5] = Letter('W');
  // A first byte of 1 in tag 0xb9 makes the altitude negative.
  entries[0xb9] = {1, 0, 0, 0};
  std::optional<RecordingPlace> place = PlaceInMdpm(entries);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->Iso6709(), "+33.8568-151.2153-58.0/");
  // Without the altitude entry the ISO form ends after the longitude and the text drops the
  // metres.
  entries.erase(0xba);
  place = PlaceInMdpm(entries);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->Iso6709(), "+33.8568-151.2153/");
  EXPECT_EQ(place->Text(), "33.8568\u00b0 N, 151.2153\u00b0 W");
}

TEST(RecordingPlaceTest, ReadsTheCamerasPlaceFromARecording) {
  const std::optional<RecordingPlace> place = ReadRecordingPlace(ClipPath("placed.mts"));
  ASSERT_TRUE(place);
  EXPECT_EQ(place->Iso6709(), "-33.8568+151.2153+58.0/");
  // A clip that has a date but no place, and a missing file, both give none.
  EXPECT_FALSE(ReadRecordingPlace(ClipPath("dated.mts")));
  EXPECT_FALSE(ReadRecordingPlace(ClipPath("no_such_file.mts")));
}

}  // namespace
