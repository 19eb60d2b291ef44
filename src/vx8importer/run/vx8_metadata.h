#pragma once

// The backup's own description, "metadata.yml" at the root of the backup
// archive: the data layout version and the counts of its sections.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace vx8importer {

inline const errors::Error ErrDBVersionEmpty("vx8importer: dbVersion cannot be empty");
inline const errors::Error ErrRequiredBackupDataMissing("vx8importer: required backup data is missing");
inline const errors::Error ErrIncompatibleVX8Version("vx8importer: incompatible VX8 version");

// Counts of the backup's sections.
struct VX8Configuration {
  std::int64_t Users = 0;            // "users"
  std::int64_t MyTevrinConfigs = 0;  // "myTevrinConfigs"
  std::int64_t ProductConfigs = 0;   // "productConfigs"
  std::int64_t ProductReports = 0;   // "productReports"
  std::int64_t EventHistory = 0;     // "eventHistory"
};

struct VX8Metadata {
  VX8Configuration Configuration;  // "configuration"
  std::string DBVersion;           // "dbVersion"; any scalar, read as its text
  std::string SHA256;              // "sha256"

  // A data version, and one this tool reads, and a backup with both the
  // console configurations and the product configurations.
  Status Validate() const;
};

// Backup data layout versions this tool reads ("dbVersion").
std::span<const std::string_view> SupportedVX8Versions();
bool IsSupportedVX8Version(std::string_view db_version);

// Decodes YAML text. Absent keys and nulls leave zero values, other keys are
// ignored; a count must be a plain whole number, a text field a scalar.
Result<VX8Metadata> DecodeVX8Metadata(std::string_view yaml);

// The metadata file is a few lines; anything longer is refused before a YAML
// parser sees it, since a small archive can carry a list that takes the
// parser gigabytes.
inline constexpr std::size_t kMaxMetadataBytes = 64 * 1024;

// Reads and decodes the metadata file: a read failure comes back as is, a
// file over kMaxMetadataBytes as "metadata file too large: N bytes"
// (wrapping fsutil::ErrFileTooLarge), a decoding failure as
// "unmarshal: <cause>".
Result<VX8Metadata> LoadVX8Metadata(const std::string& path);

}  // namespace vx8importer
