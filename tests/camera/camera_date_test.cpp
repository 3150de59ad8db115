/*
 * Checks DecodeShotDate, which turns a camera's zone byte and its BCD date and time bytes into a
 * ShotDate whose IsoText is an ISO 8601 time. Each case gives the two inputs and the text
 * expected, or nullptr where the bytes must be rejected: an unset clock, all zeros, a day or hour
 * that does not exist, or too few bytes. An unknown or unset zone still yields the time, just
 * without an offset.
 */
#include "camera/camera_date.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct DateCase {
  const char* name;
  uint8_t zone;
  std::vector<uint8_t> bcd;
  // nullptr expects DecodeShotDate to give no value at all.
  const char* expected;  // nullptr: not a date
};

class ShotDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(ShotDateTest, DecodesTheZoneAndTheDate) {
  const std::optional<ShotDate> date = DecodeShotDate(GetParam().zone, GetParam().bcd);
  if (!GetParam().expected) {
    // The message is streamed only when the check fails, and then the date holds a value, so
    // dereferencing it there is sound.
    EXPECT_FALSE(date) << date->IsoText();
    return;
  }
  ASSERT_TRUE(date);
  EXPECT_EQ(date->IsoText(), GetParam().expected);
}

// Shared by every zone case, so those cases differ only in their zone byte and the offset they
// expect.
const std::vector<uint8_t> kJanuary = {0x20, 0x21, 0x01, 0x17, 0x17, 0x33, 0x17};

// Each case is named after its own name field.
INSTANTIATE_TEST_SUITE_P(
    Dates, ShotDateTest,
    ::testing::Values(
        DateCase{"HalfHourEast", 0x0b, kJanuary, "2021-01-17T17:33:17+05:30"},
        DateCase{"West", 0x28, kJanuary, "2021-01-17T17:33:17-04:00"},
        // Summer time is already in the hours.
        DateCase{"SummerTime", 0x44, kJanuary, "2021-01-17T17:33:17+02:00"},
        DateCase{"UtcItself", 0x00, kJanuary, "2021-01-17T17:33:17+00:00"},
        DateCase{"FurthestEast", 0x1c, kJanuary, "2021-01-17T17:33:17+14:00"},
        DateCase{"FurthestWestWithHalfHour", 0x39, kJanuary, "2021-01-17T17:33:17-12:30"},
        // Hours of 0xF are no zone (15 hours from UTC is none), whatever the other bits say.
        DateCase{"UnknownZone", 0x1e, kJanuary, "2021-01-17T17:33:17"},
        DateCase{"UnknownZoneWest", 0x3e, kJanuary, "2021-01-17T17:33:17"},
        DateCase{"UnknownZoneWithHalfHour", 0x1f, kJanuary, "2021-01-17T17:33:17"},
        DateCase{"UnknownZoneInSummer", 0x5e, kJanuary, "2021-01-17T17:33:17"},
        DateCase{"ClockZoneUnset", 0x80, kJanuary, "2021-01-17T17:33:17"},
        DateCase{"ClockZoneUnsetOverAZone", 0x8b, kJanuary, "2021-01-17T17:33:17"},
        DateCase{"UnsetClock", 0xff, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, nullptr},
        DateCase{"Zeros", 0x00, {0, 0, 0, 0, 0, 0, 0}, nullptr},
        DateCase{"NoSuchDay", 0x00, {0x20, 0x21, 0x02, 0x30, 0x10, 0x00, 0x00}, nullptr},
        DateCase{"NoSuchHour", 0x00, {0x20, 0x21, 0x02, 0x03, 0x24, 0x00, 0x00}, nullptr},
        DateCase{"CutShort", 0x00, {0x20, 0x21, 0x02}, nullptr}),
    [](const ::testing::TestParamInfo<DateCase>& info) { return std::string(info.param.name); });

}  // namespace
