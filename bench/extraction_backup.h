#pragma once

// The backup that the extraction benchmark extracts: a tree shaped like a
// large console's export (thousands of small JSON records, a few vpack
// binaries of hundreds of MiB that do not compress, one large text log),
// written into a folder and then zipped by 7-Zip with AES-256 and deflate.

#include <cstdint>
#include <filesystem>
#include <string>

#include "errors/error.h"

namespace bench {

struct ExtractionBackupShape {
  int json_files = 4000;
  int binary_files = 3;
  std::uint64_t binary_bytes = 200ull << 20;  // each
  std::uint64_t log_bytes = 400ull << 20;

  std::uint64_t TotalBytes() const;
  std::string Describe() const;
};

// The shape scaled so that the tree holds about `total_mib` MiB.
ExtractionBackupShape ScaledShape(std::uint64_t total_mib);

// Writes the tree below `folder` (which must not exist yet).
Status WriteBackupTree(const std::filesystem::path& folder, const ExtractionBackupShape& shape);

}  // namespace bench
