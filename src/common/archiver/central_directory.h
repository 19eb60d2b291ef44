#pragma once

// The central directory of a ZIP archive: the end record (ZIP64's where the
// classic one runs out of bits) and one record per entry, with the ZIP64
// extra field's sizes and offsets in place of those set to all ones.

#include <cstdint>
#include <string>
#include <vector>

#include "common/archiver/archive_file.h"
#include "common/archiver/entry_coding.h"
#include "errors/error.h"

namespace archiver {

struct CentralRecord {
  std::string name;  // the name's bytes as stored
  bool is_folder = false;
  // The coding the record declares, or why the entry is refused.
  Result<EntryCoding> coding;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
};

// Every record, in directory order. An archive without an end record fails
// with ErrFormat itself; a directory that is cut short, runs outside the file
// or disagrees with its end record fails with ErrFormat wrapped in an error
// that says where.
Result<std::vector<CentralRecord>> ReadCentralDirectory(const ArchiveFile& file);

}  // namespace archiver
