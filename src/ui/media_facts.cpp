/*
 * Asks the MediaInfo library for the width, height and bit rate of a file's first video stream,
 * and turns those answers into the window's texts. File names go into the library as wide strings
 * through Widen, and answers come back through Narrow. Both convert with the current LC_CTYPE
 * character set, so UseUtf8FileNames has to run first for names beyond ASCII to convert.
 */
#include "ui/media_facts.h"

#include <MediaInfo/MediaInfo.h>
#include <langinfo.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/settings_file.h"

namespace {

// Debian's MediaInfo is built for wide strings, in and out.
std::wstring Widen(const std::string& text) {
  std::mbstate_t state{};
  const char* source = text.c_str();
  // With no destination, this pass only counts the wide characters. A byte sequence the character
  // set cannot read gives -1, and the name becomes empty.
  const size_t length = std::mbsrtowcs(nullptr, &source, 0, &state);
  if (length == static_cast<size_t>(-1)) return {};
  std::wstring wide(length, L'\0');
  // The counting pass moved source and changed state, so both are reset before the real
  // conversion.
  source = text.c_str();
  state = {};
  std::mbsrtowcs(wide.data(), &source, length, &state);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  std::string text;
  std::mbstate_t state{};
  char bytes[MB_LEN_MAX];
  for (wchar_t character : wide) {
    const size_t length = std::wcrtomb(bytes, character, &state);
    // A wide character with no form in the character set becomes '?'. The shift state is reset
    // because a failed wcrtomb leaves it unspecified.
    if (length == static_cast<size_t>(-1)) {
      text += '?';
      state = {};
    } else {
      text.append(bytes, length);
    }
  }
  return text;
}

}  // namespace

MediaFacts AskMediaInfo(const std::filesystem::path& path) {
  MediaFacts facts;
  const std::wstring name = Widen(path.string());
  if (name.empty()) return facts;
  MediaInfoLib::MediaInfo library;
  // Whether it opened is not asked: a file it cannot read answers with empty texts.
  library.Open(name);
  const auto ask = [&library](const wchar_t* parameter) {
    return Narrow(library.Get(MediaInfoLib::Stream_Video, 0, parameter));
  };
  facts.width = ask(L"Width");
  facts.height = ask(L"Height");
  facts.bit_rate = ask(L"BitRate");
  library.Close();
  return facts;
}

std::string SettingsText(const MediaFacts& facts) {
  const long long bits_per_second = SettingNumber(facts.bit_rate);
  // For example, "24000000" gives 24000 kbit and then 24 Mbit, and "1500000" gives 1500 and then
  // 1.
  const auto kilobits = static_cast<long long>(std::floor(bits_per_second / 1000.0));
  const long long megabits = kilobits / 1000;
  return facts.width + "x" + facts.height + " (" + std::to_string(megabits) + " Mbit/s)";
}

std::string DurationText(int32_t seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2d:%.2d", seconds / 60, seconds % 60);
  return text;
}

void UseUtf8FileNames() {
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  // If the C.UTF-8 locale is missing, setlocale fails and the character set stays as it was.
  std::setlocale(LC_CTYPE, "C.UTF-8");
}
