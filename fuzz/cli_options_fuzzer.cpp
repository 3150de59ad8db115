// The command-line parser on any argument list: arguments are the input split at its zero
// bytes, as the kernel hands them over.

#include <cstdint>
#include <string>
#include <vector>

#include "app/cli_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments(1);
  for (size_t at = 0; at < size; ++at) {
    if (data[at] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[at]);
    }
  }
  const CliParse parse = ParseCommandLine(arguments);
  // A refused command line always says why.
  if (!parse.request && parse.error.empty()) __builtin_trap();
  return 0;
}
