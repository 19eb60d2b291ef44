// The backup's "metadata.yml", decoded and validated.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vx8importer/run/vx8_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view yaml(reinterpret_cast<const char*>(data), size);
  auto metadata = vx8importer::DecodeVX8Metadata(yaml);
  // Validate runs only on metadata that decoded, and either verdict is accepted; only a crash
  // counts as a failure.
  if (metadata) (void)metadata->Validate();
  return 0;
}
