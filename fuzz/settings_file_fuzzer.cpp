// The settings file on any content: what the window reads at start, then a write of every
// kind into the same file and a read of it again.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz_scratch.h"
#include "ui/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = input.ConsumeRandomLengthString(32);
  const std::string key = input.ConsumeRandomLengthString(32);
  const std::string value = input.ConsumeRandomLengthString(300);
  const std::string content = input.ConsumeRemainingBytesAsString();

  const SettingsFile file{Scratch().Write(
      "config.ini", reinterpret_cast<const uint8_t*>(content.data()), content.size())};
  ReadStoredSettings(file);
  SettingNumber(content);
  SettingNumber(value);

  const std::string before = ReadSetting(file, section, key);
  if (before.size() > 259) __builtin_trap();
  WriteSetting(file, section, key, value);
  const std::string after = ReadSetting(file, section, key);
  if (after.size() > 259) __builtin_trap();

  WindowOptions options;
  options.format = value;
  options.size = key;
  options.fps = section;
  SaveSettings(file, options);
  SaveOutputFolder(file, value);
  ReadStoredSettings(file);
  return 0;
}
