// The text files a card and its copy hold, as the card reader and the card copy read them: the
// bytes are read as an XAVC S clip's XML sidecar, as the card's clip index and as the manifest
// of an interrupted copy.

#include <cstddef>
#include <cstdint>

#include "fuzz_scratch.h"
#include "inspect/copy_manifest.h"
#include "inspect/xavc_sidecar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = Scratch().Write(kManifestName, data, size);
  ReadClipSidecar(file);
  MediaProfileProblem(file);
  for (const auto& [path, digest] : ReadManifest(file.parent_path())) ManifestLine(path, digest);
  return 0;
}
