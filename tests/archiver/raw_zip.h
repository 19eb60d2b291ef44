#pragma once

// Archives assembled byte by byte, for the structures no writer at hand
// produces on demand (ZIP64 records for small entries) and for damage that
// must sit in one exact field. Entries are plain and stored.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace archiver_test {

struct RawEntry {
  std::string name;
  std::string content;
  // Set: the entry gets no local header and data of its own; its central
  // record points at those of the entry with this index, which comes first.
  std::optional<std::size_t> shares_data_of;
  // Set: the size the central record declares once extracted, in place of
  // the content's (zip64 layout only; the local header keeps the true one).
  std::optional<std::uint64_t> declared_size;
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
