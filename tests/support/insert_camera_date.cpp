// insert_camera_date: copies an H.264 transport stream and puts a camcorder's recording date
// in front of the picture of every key frame, the way AVCHD camcorders do: an SEI message of
// unregistered user data that holds the "MDPM" block of tagged four-byte entries.
//
//   insert_camera_date INPUT OUTPUT 2021-01-17T17:33:17+05:30 [LATITUDE,LONGITUDE,ALTITUDE]
//
// The place, in degrees (south and west negative) and metres, goes into the same block as a
// camera with a GPS receiver writes it.
//
// Every other stream is copied as it is; the output is a 192-byte-packet transport stream.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace {

struct CameraDate {
  int year, month, day, hour, minute, second;
  int offset_minutes;  // east of UTC
};

bool ParseDate(const char* text, CameraDate& date) {
  char sign = 0;
  int offset_hours = 0;
  int offset_minutes = 0;
  if (std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &date.year, &date.month, &date.day,
                  &date.hour, &date.minute, &date.second, &sign, &offset_hours,
                  &offset_minutes) != 9 ||
      (sign != '+' && sign != '-')) {
    return false;
  }
  date.offset_minutes = (sign == '-' ? -1 : 1) * (offset_hours * 60 + offset_minutes);
  return true;
}

uint8_t Bcd(int value) {
  return static_cast<uint8_t>((value / 10) << 4 | value % 10);
}

// The time-zone byte: bit 5 is the sign (west of UTC), bits 4-1 the whole hours and bit 0 an
// extra half hour. Bit 7 would mark the clock as not set, bit 6 summer time.
uint8_t ZoneByte(int offset_minutes) {
  const int size = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  return static_cast<uint8_t>((offset_minutes < 0 ? 0x20 : 0) | (size / 60) << 1 |
                              (size % 60 >= 30 ? 1 : 0));
}

struct CameraPlace {
  double latitude = 0;
  double longitude = 0;
  double altitude = 0;
};

std::array<uint8_t, 5> Fraction(uint8_t tag, int numerator, int denominator) {
  return {tag, static_cast<uint8_t>(numerator >> 8), static_cast<uint8_t>(numerator),
          static_cast<uint8_t>(denominator >> 8), static_cast<uint8_t>(denominator)};
}

// The side's letter, then degrees, minutes and hundredths of seconds.
void AddAngle(std::vector<std::array<uint8_t, 5>>& entries, uint8_t tag, double angle,
              char positive, char negative) {
  entries.push_back({tag, static_cast<uint8_t>(angle < 0 ? negative : positive), 0, 0, 0});
  double left = std::fabs(angle);
  const int degrees = static_cast<int>(left);
  left = (left - degrees) * 60;
  const int minutes = static_cast<int>(left);
  const int hundredths = static_cast<int>(std::lround((left - minutes) * 6000));
  entries.push_back(Fraction(static_cast<uint8_t>(tag + 1), degrees, 1));
  entries.push_back(Fraction(static_cast<uint8_t>(tag + 2), minutes, 1));
  entries.push_back(Fraction(static_cast<uint8_t>(tag + 3), hundredths, 100));
}

std::vector<std::array<uint8_t, 5>> PlaceEntries(const CameraPlace& place) {
  std::vector<std::array<uint8_t, 5>> entries = {{0xb0, 2, 2, 0, 0}};
  AddAngle(entries, 0xb1, place.latitude, 'N', 'S');
  AddAngle(entries, 0xb5, place.longitude, 'E', 'W');
  entries.push_back({0xb9, static_cast<uint8_t>(place.altitude < 0 ? 1 : 0), 0, 0, 0});
  entries.push_back(Fraction(0xba, static_cast<int>(std::lround(std::fabs(place.altitude))), 1));
  return entries;
}

// The SEI message's payload, before emulation prevention. Cameras write the entries in
// ascending order of their tags, and readers such as exiftool stop at one out of order.
std::vector<uint8_t> MdpmPayload(const CameraDate& date, const std::optional<CameraPlace>& place) {
  static const uint8_t kUuid[16] = {0x17, 0xee, 0x8c, 0x60, 0xf8, 0x4d, 0x11, 0xd9,
                                    0x8c, 0xd6, 0x08, 0x00, 0x20, 0x0c, 0x9a, 0x66};
  std::vector<std::array<uint8_t, 5>> entries = {
      {0x18, ZoneByte(date.offset_minutes), Bcd(date.year / 100), Bcd(date.year % 100),
       Bcd(date.month)},
      {0x19, Bcd(date.day), Bcd(date.hour), Bcd(date.minute), Bcd(date.second)},
  };
  if (place) {
    const std::vector<std::array<uint8_t, 5>> placed = PlaceEntries(*place);
    entries.insert(entries.end(), placed.begin(), placed.end());
  }
  // The maker's code and a model's: Panasonic, as an HC-V camcorder writes them.
  entries.push_back({0xe0, 0x01, 0x03, 0x03, 0x45});

  std::vector<uint8_t> payload(kUuid, kUuid + 16);
  payload.insert(payload.end(), {'M', 'D', 'P', 'M'});
  payload.push_back(static_cast<uint8_t>(entries.size()));
  for (const auto& entry : entries) payload.insert(payload.end(), entry.begin(), entry.end());
  return payload;
}

// The whole SEI NAL unit with its start code.
std::vector<uint8_t> SeiUnit(const CameraDate& date, const std::optional<CameraPlace>& place) {
  const std::vector<uint8_t> payload = MdpmPayload(date, place);
  std::vector<uint8_t> rbsp = {5};  // user data unregistered
  size_t size = payload.size();
  for (; size >= 255; size -= 255) rbsp.push_back(255);
  rbsp.push_back(static_cast<uint8_t>(size));
  rbsp.insert(rbsp.end(), payload.begin(), payload.end());
  rbsp.push_back(0x80);  // stop bit

  std::vector<uint8_t> unit = {0, 0, 0, 1, 0x06};
  int zeros = 0;
  for (uint8_t byte : rbsp) {
    if (zeros >= 2 && byte <= 3) {
      unit.push_back(3);
      zeros = 0;
    }
    unit.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return unit;
}

// Where the first coded slice of an Annex B access unit starts (its start code), or the end.
size_t FirstSliceAt(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + 3 < size; ++at) {
    if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1) continue;
    const int type = data[at + 3] & 0x1f;
    if (type >= 1 && type <= 5) return at > 0 && data[at - 1] == 0 ? at - 1 : at;
  }
  return size;
}

struct InputClose {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct OutputFree {
  void operator()(AVFormatContext* context) const {
    avio_closep(&context->pb);
    avformat_free_context(context);
  }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

int Fail(const char* what) {
  std::fprintf(stderr, "insert_camera_date: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  CameraDate date{};
  std::optional<CameraPlace> place;
  if (argc == 5) {
    place.emplace();
    if (std::sscanf(argv[4], "%lf,%lf,%lf", &place->latitude, &place->longitude,
                    &place->altitude) != 3) {
      argc = 0;
    }
  }
  if ((argc != 4 && argc != 5) || !ParseDate(argv[3], date)) {
    return Fail("usage: insert_camera_date INPUT OUTPUT YYYY-MM-DDTHH:MM:SS+HH:MM [LAT,LON,ALT]");
  }
  AVFormatContext* opened = nullptr;
  if (avformat_open_input(&opened, argv[1], nullptr, nullptr) < 0) return Fail("cannot open input");
  std::unique_ptr<AVFormatContext, InputClose> input(opened);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return Fail("cannot read the streams");

  AVFormatContext* made = nullptr;
  if (avformat_alloc_output_context2(&made, nullptr, "mpegts", argv[2]) < 0) {
    return Fail("no transport stream muxer");
  }
  std::unique_ptr<AVFormatContext, OutputFree> output(made);
  av_opt_set_int(output->priv_data, "mpegts_m2ts_mode", 1, 0);
  for (unsigned index = 0; index < input->nb_streams; ++index) {
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream || avcodec_parameters_copy(stream->codecpar, input->streams[index]->codecpar) < 0) {
      return Fail("cannot copy a stream");
    }
    stream->codecpar->codec_tag = 0;
    stream->time_base = input->streams[index]->time_base;
  }
  if (avio_open(&output->pb, argv[2], AVIO_FLAG_WRITE) < 0) return Fail("cannot create output");
  if (avformat_write_header(output.get(), nullptr) < 0) return Fail("cannot write the header");

  const std::vector<uint8_t> sei = SeiUnit(date, place);
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVPacket, PacketFree> dated(av_packet_alloc());
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    const AVStream* in_stream = input->streams[packet->stream_index];
    AVPacket* to_write = packet.get();
    if (in_stream->codecpar->codec_id == AV_CODEC_ID_H264 && (packet->flags & AV_PKT_FLAG_KEY)) {
      const size_t slice = FirstSliceAt(packet->data, packet->size);
      if (av_new_packet(dated.get(), static_cast<int>(packet->size + sei.size())) < 0) {
        return Fail("out of memory");
      }
      av_packet_copy_props(dated.get(), packet.get());
      uint8_t* out = dated->data;
      out = std::copy(packet->data, packet->data + slice, out);
      out = std::copy(sei.begin(), sei.end(), out);
      std::copy(packet->data + slice, packet->data + packet->size, out);
      av_packet_unref(packet.get());
      to_write = dated.get();
    }
    av_packet_rescale_ts(to_write, in_stream->time_base,
                         output->streams[to_write->stream_index]->time_base);
    to_write->pos = -1;
    if (av_interleaved_write_frame(output.get(), to_write) < 0) return Fail("cannot write");
    av_packet_unref(to_write);
  }
  if (av_write_trailer(output.get()) < 0) return Fail("cannot finish the output");
  return 0;
}
