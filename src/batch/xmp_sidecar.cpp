/*
 * Builds an XMP packet from a recording's date, place and camera names, and writes it beside a
 * result. XmpPacket puts each known fact into its own attribute on one rdf:Description, with
 * values escaped and GPS angles converted by XmpAngle. WriteXmpSidecar writes the packet to an
 * in-making file first, and only then moves it to the sidecar's name.
 */
#include "batch/xmp_sidecar.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "batch/result_placing.h"

namespace {

// XMP's GPS form: whole degrees, minutes with their fraction, and the side ("33,51.408000S").
std::string XmpAngle(double angle, char positive, char negative) {
  const double size = std::fabs(angle);
  // Truncation gives the whole degrees and the remainder becomes minutes: -33.8568 gives 33
  // degrees and 0.8568 * 60 = 51.408 minutes, written "33,51.408000S".
  const int degrees = static_cast<int>(size);
  char text[32];
  std::snprintf(text, sizeof text, "%d,%.6f%c", degrees, (size - degrees) * 60,
                angle < 0 ? negative : positive);
  return text;
}

// Text for an XML attribute: the make and model come from the recording and its card.
std::string Escaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    // Covers the characters that could end a double-quoted attribute or start markup; the
    // apostrophe is kept, since values always sit in double quotes.
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string Attribute(const char* name, const std::string& value) {
  return std::string("\n    ") + name + "=\"" + Escaped(value) + "\"";
}

std::string PlaceAttributes(const RecordingPlace& place) {
  std::string attributes = Attribute("exif:GPSLatitude", XmpAngle(place.latitude, 'N', 'S')) +
                           Attribute("exif:GPSLongitude", XmpAngle(place.longitude, 'E', 'W'));
  if (place.altitude) {
    char metres[32];
    // Altitude becomes a rational in tenths of a metre, with its sign moved into the reference:
    // -12.34 gives "123/10" with reference "1".
    std::snprintf(metres, sizeof metres, "%ld/10", std::lround(std::fabs(*place.altitude) * 10));
    attributes += Attribute("exif:GPSAltitude", metres) +
                  Attribute("exif:GPSAltitudeRef", *place.altitude < 0 ? "1" : "0");
  }
  return attributes;
}

}  // namespace

std::string XmpPacket(const SidecarFacts& facts) {
  std::string attributes;
  if (facts.recorded) {
    // The names Immich, PhotoPrism and digiKam look for first, each with the offset.
    const std::string date = facts.recorded->IsoText();
    // The same text goes into all three date attributes.
    attributes += Attribute("exif:DateTimeOriginal", date) + Attribute("xmp:CreateDate", date) +
                  Attribute("photoshop:DateCreated", date);
  }
  if (facts.place) attributes += PlaceAttributes(*facts.place);
  if (facts.camera_make) attributes += Attribute("tiff:Make", *facts.camera_make);
  if (facts.camera_model) attributes += Attribute("tiff:Model", *facts.camera_model);
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "  <rdf:Description rdf:about=\"\""
         "\n    xmlns:exif=\"http://ns.adobe.com/exif/1.0/\""
         "\n    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
         "\n    xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\""
         "\n    xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"" +
         attributes +
         "/>\n"
         " </rdf:RDF>\n"
         "</x:xmpmeta>\n"
         "<?xpacket end=\"w\"?>\n";
}

std::filesystem::path SidecarPath(const std::filesystem::path& result) {
  // Appends the extension rather than replacing it: "clip.mp4" becomes "clip.mp4.xmp".
  return result.string() + ".xmp";
}

std::string WriteXmpSidecar(const std::filesystem::path& result, const SidecarFacts& facts) {
  const std::filesystem::path sidecar = SidecarPath(result);
  const std::filesystem::path in_making = InMakingPath(sidecar);
  {
    std::ofstream out(in_making, std::ios::binary | std::ios::trunc);
    out << XmpPacket(facts);
    out.flush();
    if (!out) {
      const int error = errno;
      std::error_code ignored;
      std::filesystem::remove(in_making, ignored);
      return std::string("the XMP sidecar could not be written: ") + std::strerror(error);
    }
  }
  // Returns 0 on success. EEXIST means the sidecar already exists, and that file is left
  // untouched; on every failure the in-making file is removed.
  const int error = PutInPlaceAsNamed(in_making, sidecar);
  if (error == 0) return {};
  std::error_code ignored;
  std::filesystem::remove(in_making, ignored);
  if (error == EEXIST)
    return "no XMP sidecar: " + sidecar.filename().string() + " is there already";
  return std::string("the XMP sidecar could not be written: ") + std::strerror(error);
}
