/*
 * Builds a ZIP archive in memory. One loop appends local headers and content to the byte string
 * while it gathers the central records in a second string, which goes in after the last entry. The
 * end records follow. The positions of the directory and of the end records are noted just before
 * their bytes are added, so that a caller can patch single fields later.
 */
#include "raw_zip.h"

#include <zlib.h>

namespace archiver_test {
namespace {

constexpr std::uint32_t kAllOnes32 = 0xFFFFFFFF;

std::uint32_t Crc32(const std::string& content) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
}

}  // namespace

// Higher bytes are dropped: 0x0102 gives 02 01 at width 2 and just 02 at width 1. The width must
// not exceed 8, as shifting a 64-bit value by 64 is undefined.
std::string LittleEndian(std::uint64_t value, int width) {
  std::string bytes;
  for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

RawZip BuildRawZip(const std::vector<RawEntry>& entries, RawZipLayout layout) {
  const auto le16 = [](std::uint64_t v) { return LittleEndian(v, 2); };
  const auto le32 = [](std::uint64_t v) { return LittleEndian(v, 4); };
  const auto le64 = [](std::uint64_t v) { return LittleEndian(v, 8); };
  RawZip zip;
  std::string directory;
  std::vector<std::uint64_t> offsets;
  for (const auto& entry : entries) {
    // An index that does not name an earlier entry makes at() throw, since offsets holds just the
    // entries handled so far.
    const std::uint64_t offset = entry.shares_data_of ? offsets.at(*entry.shares_data_of) : zip.bytes.size();
    offsets.push_back(offset);
    const std::uint64_t size = entry.content.size();
    const std::string local_extra = layout.zip64 ? le16(0x0001) + le16(16) + le64(size) + le64(size) : "";
    const std::string size32 = le32(layout.zip64 ? kAllOnes32 : size);
    if (!entry.shares_data_of) {
      zip.bytes += le32(0x04034b50) + le16(45) + le16(0x0800) + le16(0) + le32(0) + le32(Crc32(entry.content)) +
                   size32 + size32 + le16(entry.name.size()) + le16(local_extra.size()) + entry.name + local_extra +
                   entry.content;
    }

    // The order is fixed: extracted size, stored size, header offset. A declared size replaces the
    // first alone.
    const std::string central_extra =
        layout.zip64 ? le16(0x0001) + le16(24) + le64(entry.declared_size.value_or(size)) + le64(size) + le64(offset)
                     : "";
    directory += le32(0x02014b50) + le16(0x031e) + le16(45) + le16(0x0800) + le16(0) + le32(0) +
                 le32(Crc32(entry.content)) + size32 + size32 + le16(entry.name.size()) + le16(central_extra.size()) +
                 le16(0) + le16(0) + le16(0) + le32(0100644u << 16) + le32(layout.zip64 ? kAllOnes32 : offset) +
                 entry.name + central_extra;
  }
  zip.central_directory_offset = zip.bytes.size();
  zip.bytes += directory;
  if (layout.zip64) {
    zip.zip64_end_record_offset = zip.bytes.size();
    // The 44 is the record's 56 bytes less its signature and this size field (4 + 8).
    zip.bytes += le32(0x06064b50) + le64(44) + le16(0x031e) + le16(45) + le32(0) + le32(0) + le64(entries.size()) +
                 le64(entries.size()) + le64(directory.size()) + le64(zip.central_directory_offset);
    zip.bytes += le32(0x07064b50) + le32(0) + le64(zip.zip64_end_record_offset) + le32(1);
  }
  zip.end_record_offset = zip.bytes.size();
  zip.bytes += le32(0x06054b50) + le16(0) + le16(0);
  if (layout.zip64) {
    zip.bytes += le16(0xFFFF) + le16(0xFFFF) + le32(kAllOnes32) + le32(kAllOnes32);
  } else {
    zip.bytes += le16(entries.size()) + le16(entries.size()) + le32(directory.size()) +
                 le32(zip.central_directory_offset);
  }
  zip.bytes += le16(0);
  return zip;
}

}  // namespace archiver_test
