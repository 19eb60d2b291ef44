#pragma once

// Archives assembled byte by byte, for the structures no writer at hand
// produces on demand (ZIP64 records for small entries) and for damage that
// must sit in one exact field. Entries are plain and stored.

#include <cstdint>
#include <string>
#include <vector>

namespace archiver_test {

struct RawEntry {
  std::string name;
  std::string content;
};

struct RawZipLayout {
  // Entry sizes and offsets in ZIP64 extra fields (the 32-bit fields all
  // ones), and the ZIP64 end record with its locator before the classic one.
  bool zip64 = false;
};

// Where the records of a built archive lie, for later surgery.
struct RawZip {
  std::string bytes;
  std::uint64_t central_directory_offset = 0;
  std::uint64_t zip64_end_record_offset = 0;  // zip64 only
  std::uint64_t end_record_offset = 0;
};

RawZip BuildRawZip(const std::vector<RawEntry>& entries, RawZipLayout layout = {});

// Little-endian field of `width` bytes, for patching.
std::string LittleEndian(std::uint64_t value, int width);

}  // namespace archiver_test
