#pragma once

// What sets the products' vpack uploads apart: where the objects go and one
// order of steps per file. Everything else is the same uploader.

#include <string_view>

namespace vpack {

// Whether a file is opened before or after its path relative to the version
// folder is worked out; it decides which failure is reported for a file for
// which both steps would fail.
enum class FileSteps { kOpenThenRelativePath, kRelativePathThenOpen };

struct Variant {
  std::string_view base_path;  // first part of every object key
  std::string_view bucket;
  FileSteps file_steps;
};

// QJ4 kiosks (product type "KIOSK").
inline constexpr Variant kQJ4Variant{"kiosk/windows", "znvantor-vpack", FileSteps::kOpenThenRelativePath};
// QJ5 kiosks (product type "QJ5").
inline constexpr Variant kQJ5Variant{"kiosk/linux", "znvantor-vpack", FileSteps::kOpenThenRelativePath};
// The Core service (product type "ZNCORE"), the only one with a bucket of its own.
inline constexpr Variant kZnCoreVariant{"zncore/vpack/resources", "zncore", FileSteps::kRelativePathThenOpen};
// The ICAP service (product type "ZNICAP").
inline constexpr Variant kZnIcapVariant{"znicap/vpack/resources", "znvantor-vpack", FileSteps::kRelativePathThenOpen};

}  // namespace vpack
