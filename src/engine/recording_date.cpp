#include "engine/recording_date.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/av_handles.h"
#include "engine/input_opening.h"

namespace {

constexpr std::array<uint8_t, 16> kMdpmUuid = {0x17, 0xee, 0x8c, 0x60, 0xf8, 0x4d, 0x11, 0xd9,
                                               0x8c, 0xd6, 0x08, 0x00, 0x20, 0x0c, 0x9a, 0x66};
constexpr std::array<uint8_t, 4> kMdpmName = {'M', 'D', 'P', 'M'};
constexpr int kUserDataUnregistered = 5;
constexpr int kSeiNalType = 6;
constexpr uint8_t kDateTagYear = 0x18;  // zone, century, year, month
constexpr uint8_t kDateTagTime = 0x19;  // day, hour, minute, second
constexpr size_t kMdpmEntrySize = 5;

// How far into a recording the camera date is looked for: cameras repeat it at every key
// frame, so a file without it within the first seconds has none.
constexpr int64_t kMaxBytesRead = 8 << 20;
constexpr double kMaxSecondsRead = 5.0;
constexpr int kMaxPacketsRead = 4000;

using Bytes = std::span<const uint8_t>;

// The raw byte sequence payload: every 0x03 that follows two zero bytes was put in only so
// that the payload could not mimic a start code.
std::vector<uint8_t> WithoutEmulationPrevention(Bytes escaped) {
  std::vector<uint8_t> raw;
  raw.reserve(escaped.size());
  int zeros = 0;
  for (uint8_t byte : escaped) {
    if (zeros >= 2 && byte == 0x03) {
      zeros = 0;
      continue;
    }
    raw.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return raw;
}

// A two-digit BCD byte, or -1 when a digit is not one.
int FromBcd(uint8_t byte) {
  const int tens = byte >> 4;
  const int units = byte & 0x0f;
  return tens > 9 || units > 9 ? -1 : tens * 10 + units;
}

// The zone byte: bit 7 set means the clock was never set (MediaInfo shows no date then
// either), bit 6 is summer time (already counted in the hours), bit 5 the sign, bits 4-1 the
// whole hours and bit 0 an extra half hour.
std::optional<int> OffsetMinutes(uint8_t zone) {
  if (zone & 0x80) return std::nullopt;
  const int minutes = ((zone >> 1) & 0x0f) * 60 + (zone & 0x01) * 30;
  return zone & 0x20 ? -minutes : minutes;
}

std::optional<RecordingDate> DecodeDate(const uint8_t* year_entry, const uint8_t* time_entry) {
  const std::optional<int> offset = OffsetMinutes(year_entry[0]);
  const int century = FromBcd(year_entry[1]);
  const int year = FromBcd(year_entry[2]);
  if (!offset || century < 0 || year < 0) return std::nullopt;
  RecordingDate date;
  date.year = century * 100 + year;
  date.month = FromBcd(year_entry[3]);
  date.day = FromBcd(time_entry[0]);
  date.hour = FromBcd(time_entry[1]);
  date.minute = FromBcd(time_entry[2]);
  date.second = FromBcd(time_entry[3]);
  date.utc_offset_minutes = *offset;
  if (date.month < 1 || date.day < 1) return std::nullopt;
  const std::chrono::year_month_day calendar_day{
      std::chrono::year(date.year), std::chrono::month(static_cast<unsigned>(date.month)),
      std::chrono::day(static_cast<unsigned>(date.day))};
  if (!calendar_day.ok() || date.hour < 0 || date.hour > 23 || date.minute < 0 ||
      date.minute > 59 || date.second < 0 || date.second > 59) {
    return std::nullopt;
  }
  return date;
}

// The payload of a user-data message: the UUID, "MDPM", a count and that many tagged entries.
std::optional<RecordingDate> DateInUserData(Bytes payload) {
  constexpr size_t kHeader = kMdpmUuid.size() + kMdpmName.size() + 1;
  if (payload.size() < kHeader ||
      !std::equal(kMdpmUuid.begin(), kMdpmUuid.end(), payload.begin()) ||
      !std::equal(kMdpmName.begin(), kMdpmName.end(), payload.begin() + kMdpmUuid.size())) {
    return std::nullopt;
  }
  const size_t count = payload[kHeader - 1];
  const size_t fitting = (payload.size() - kHeader) / kMdpmEntrySize;
  const uint8_t* year_entry = nullptr;
  const uint8_t* time_entry = nullptr;
  for (size_t index = 0; index < std::min(count, fitting); ++index) {
    const uint8_t* entry = payload.data() + kHeader + index * kMdpmEntrySize;
    if (entry[0] == kDateTagYear && !year_entry) year_entry = entry + 1;
    if (entry[0] == kDateTagTime && !time_entry) time_entry = entry + 1;
  }
  if (!year_entry || !time_entry) return std::nullopt;
  return DecodeDate(year_entry, time_entry);
}

// One of the sizes and types that open an SEI message: a run of 0xFF bytes, each adding 255,
// and a last byte. False when the payload ends first.
bool ReadSeiNumber(const std::vector<uint8_t>& raw, size_t& at, size_t& number) {
  number = 0;
  while (at < raw.size() && raw[at] == 0xff) {
    number += 255;
    ++at;
  }
  if (at >= raw.size()) return false;
  number += raw[at++];
  return true;
}

// Where the next start code (00 00 01) begins at or after `from`, or the end.
size_t NextStartCode(Bytes data, size_t from) {
  for (size_t at = from; at + 2 < data.size(); ++at) {
    if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) return at;
  }
  return data.size();
}

}  // namespace

std::string RecordingDate::Text() const {
  const int offset = std::abs(utc_offset_minutes);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d%c%02d:%02d", year, month, day,
                hour, minute, second, utc_offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return text;
}

std::string RecordingDate::IsoText() const {
  std::string text = Text();
  text[10] = 'T';
  return text;
}

std::chrono::system_clock::time_point RecordingDate::Instant() const {
  using namespace std::chrono;
  const sys_days date_day{year_month_day{std::chrono::year(this->year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))}};
  return date_day + hours(hour) + minutes(minute) + seconds(second) - minutes(utc_offset_minutes);
}

std::optional<RecordingDate> FindDateInSei(std::span<const uint8_t> sei_unit) {
  std::vector<uint8_t> raw = WithoutEmulationPrevention(sei_unit);
  // Zero bytes may trail a unit, and the last byte left is the stop bit.
  while (!raw.empty() && raw.back() == 0) raw.pop_back();
  if (!raw.empty() && raw.back() == 0x80) raw.pop_back();
  size_t at = 0;
  while (at < raw.size()) {
    size_t type = 0;
    size_t size = 0;
    if (!ReadSeiNumber(raw, at, type) || !ReadSeiNumber(raw, at, size)) return std::nullopt;
    if (size > raw.size() - at) return std::nullopt;
    if (type == kUserDataUnregistered) {
      if (auto date = DateInUserData(Bytes(raw).subspan(at, size))) return date;
    }
    at += size;
  }
  return std::nullopt;
}

std::optional<RecordingDate> FindDateInAccessUnit(std::span<const uint8_t> access_unit) {
  size_t start = NextStartCode(access_unit, 0);
  while (start < access_unit.size()) {
    const size_t header = start + 3;
    const size_t end = NextStartCode(access_unit, header);
    if (header < end && (access_unit[header] & 0x1f) == kSeiNalType) {
      if (auto date = FindDateInSei(access_unit.subspan(header + 1, end - header - 1))) {
        return date;
      }
    }
    start = end;
  }
  return std::nullopt;
}

std::optional<RecordingDate> ReadRecordingDate(const std::filesystem::path& path) {
  AVFormatContext* context = nullptr;
  if (avformat_open_input(&context, LocalFileUrl(path).c_str(), nullptr, nullptr) < 0) {
    return std::nullopt;
  }
  const InputContainerPtr container(context);
  const PacketPtr packet(av_packet_alloc());
  if (!packet) return std::nullopt;
  std::optional<double> first_seconds;
  for (int read = 0; read < kMaxPacketsRead; ++read) {
    if (av_read_frame(context, packet.get()) < 0) break;
    const AVStream& stream = *context->streams[packet->stream_index];
    std::optional<RecordingDate> date;
    double seconds_read = 0.0;
    if (stream.codecpar->codec_id == AV_CODEC_ID_H264 && packet->data) {
      date = FindDateInAccessUnit({packet->data, static_cast<size_t>(packet->size)});
      if (packet->dts != AV_NOPTS_VALUE) {
        const double seconds = packet->dts * av_q2d(stream.time_base);
        if (!first_seconds) first_seconds = seconds;
        seconds_read = seconds - *first_seconds;
      }
    }
    av_packet_unref(packet.get());
    if (date) return date;
    if (seconds_read > kMaxSecondsRead) break;
    if (context->pb && avio_tell(context->pb) > kMaxBytesRead) break;
  }
  return std::nullopt;
}
