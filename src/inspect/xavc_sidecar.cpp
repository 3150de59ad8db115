#include "inspect/xavc_sidecar.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A sidecar is a few kilobytes and an index grows by a few hundred bytes a clip; a file far
// larger is not one, and is not read into memory whole.
constexpr uintmax_t kLargestSidecar = 1 << 20;
constexpr uintmax_t kLargestIndex = 16 << 20;

struct DocumentFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using DocumentPtr = std::unique_ptr<xmlDoc, DocumentFree>;

struct XmlTextFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};

// libxml2 sets up its global state on first use; our calls may come from any thread, so the
// first is made once here rather than raced.
void InitParserOnce() {
  static const bool initialised = [] {
    xmlInitParser();
    return true;
  }();
  (void)initialised;
}

std::optional<std::string> ReadSmallFile(const fs::path& file, uintmax_t largest,
                                         std::string& problem) {
  std::error_code error;
  const uintmax_t size = fs::file_size(file, error);
  if (error) {
    problem = "cannot be read";
    return std::nullopt;
  }
  if (size > largest) {
    problem = "too large to be one";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
    problem = "cannot be read";
    return std::nullopt;
  }
  return bytes;
}

// Network access and entity expansion stay off: the file comes from a card anyone may have
// written. The parser's complaints are not printed; a damaged file is told in a note.
DocumentPtr ParseXml(const std::string& bytes, const fs::path& file) {
  InitParserOnce();
  return DocumentPtr(
      xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), file.c_str(), nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA));
}

// Element names are compared without their namespace: the schema version in it changes from
// one camera generation to the next.
bool Named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

std::string Attribute(xmlNode* node, const char* name) {
  const std::unique_ptr<xmlChar, XmlTextFree> value(xmlGetProp(node, BAD_CAST name));
  return value ? std::string(reinterpret_cast<const char*>(value.get())) : std::string();
}

bool IsDigits(const std::string& text, size_t at, size_t count) {
  for (size_t index = at; index < at + count; ++index) {
    if (index >= text.size() || text[index] < '0' || text[index] > '9') return false;
  }
  return true;
}

// "2024-06-01T10:15:00+02:00", as the cameras write it; a date in any other form is left out
// rather than guessed at.
bool IsShotDate(const std::string& text) {
  if (text.size() != 25 || !IsDigits(text, 0, 4) || text[4] != '-' || !IsDigits(text, 5, 2) ||
      text[7] != '-' || !IsDigits(text, 8, 2) || text[10] != 'T' || !IsDigits(text, 11, 2) ||
      text[13] != ':' || !IsDigits(text, 14, 2) || text[16] != ':' || !IsDigits(text, 17, 2) ||
      (text[19] != '+' && text[19] != '-') || !IsDigits(text, 20, 2) || text[22] != ':' ||
      !IsDigits(text, 23, 2)) {
    return false;
  }
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, zone_hours = 0,
      zone_minutes = 0;
  std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%*c%2d:%2d", &year, &month, &day, &hour,
              &minute, &second, &zone_hours, &zone_minutes);
  return year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 &&
         minute <= 59 && second <= 60 && zone_hours <= 14 && zone_minutes <= 59;
}

}  // namespace

SidecarReading ReadClipSidecar(const fs::path& xml) {
  SidecarReading reading;
  const std::optional<std::string> bytes = ReadSmallFile(xml, kLargestSidecar, reading.problem);
  if (!bytes) return reading;
  const DocumentPtr document = ParseXml(*bytes, xml);
  xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
  if (!root || !Named(root, "NonRealTimeMeta")) {
    reading.problem = "damaged or not a clip's metadata";
    return reading;
  }
  for (xmlNode* node = root->children; node; node = node->next) {
    if (Named(node, "CreationDate")) {
      const std::string date = Attribute(node, "value");
      if (IsShotDate(date)) reading.facts.recorded_at = date;
    } else if (Named(node, "Device")) {
      reading.facts.camera_make = Attribute(node, "manufacturer");
      reading.facts.camera_model = Attribute(node, "modelName");
    }
  }
  reading.read = true;
  return reading;
}

std::string MediaProfileProblem(const fs::path& xml) {
  std::string problem;
  const std::optional<std::string> bytes = ReadSmallFile(xml, kLargestIndex, problem);
  if (!bytes) return problem;
  const DocumentPtr document = ParseXml(*bytes, xml);
  const xmlNode* root = document ? xmlDocGetRootElement(document.get()) : nullptr;
  if (!root || !Named(root, "MediaProfile")) return "damaged or not a clip index";
  return {};
}
