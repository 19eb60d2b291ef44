/*
 * Finds the end record by searching the file's tail backwards, follows it to the ZIP64 end record
 * where a field is all ones, then loads the whole directory into memory and walks its records one
 * after another. Each record's declared size is compared with the bytes that remain before its
 * name and extra field are cut out. An entry with a refused coding stays in the list with that
 * error in `coding`, while a fault in the directory's structure fails the whole call.
 */
#include "common/archiver/central_directory.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "common/archiver/errors.h"
#include "common/archiver/little_endian.h"

namespace archiver {
namespace {

constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064b50;
constexpr std::uint32_t kCentralRecordSignature = 0x02014b50;
constexpr std::uint16_t kZip64ExtraField = 0x0001;

constexpr std::size_t kEndRecordSize = 22;
// The comment length is a 16-bit field, so an end record that closes the file starts at most 22 +
// 65535 = 65557 bytes before its end.
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kCentralRecordSize = 46;
// A directory of millions of entries stays well below this; a claim beyond
// it is a damaged or hostile archive, not a reason to allocate.
constexpr std::uint64_t kMaxDirectorySize = 256ull << 20;

constexpr std::uint32_t kDosFolderAttribute = 0x10;
constexpr std::uint8_t kUnixHost = 3;

// Where the directory lies: `size` and `offset` are in bytes, `entries` is the expected number of
// records. The fields are wide enough for the ZIP64 values.
struct EndRecord {
  std::uint64_t entries;
  std::uint64_t size;
  std::uint64_t offset;
};

errors::Error Damaged(std::string_view where) { return errors::Wrap(fmt::format("zip: {}", where), ErrFormat); }

// The ZIP64 end record that the locator just before the classic end record
// points to.
Result<EndRecord> ReadZip64EndRecord(const ArchiveFile& file, std::uint64_t end_record_offset) {
  // Checked first because the unsigned subtraction below would wrap.
  if (end_record_offset < kZip64LocatorSize) return Fail(Damaged("ZIP64 end locator is missing"));
  auto locator = file.ReadBytes(end_record_offset - kZip64LocatorSize, kZip64LocatorSize);
  if (!locator || Le32(*locator, 0) != kZip64LocatorSignature) return Fail(Damaged("ZIP64 end locator is missing"));
  const std::uint64_t offset = Le64(*locator, 8);
  auto record = file.ReadBytes(offset, kZip64EndRecordSize);
  if (!record || Le32(*record, 0) != kZip64EndRecordSignature) {
    return Fail(Damaged(fmt::format("no ZIP64 end record at offset {}", offset)));
  }
  return EndRecord{.entries = Le64(*record, 32), .size = Le64(*record, 40), .offset = Le64(*record, 48)};
}

// The last end record in the file's final 64 KiB whose comment ends inside
// the file.
Result<EndRecord> ReadEndRecord(const ArchiveFile& file) {
  if (file.size() < kEndRecordSize) return Fail(ErrFormat);
  const std::uint64_t tail_size = std::min<std::uint64_t>(file.size(), kEndRecordSize + kMaxCommentSize);
  const std::uint64_t tail_offset = file.size() - tail_size;
  auto tail = file.ReadBytes(tail_offset, tail_size);
  if (!tail) return Fail(tail.error());
  // The + 1 makes up for the decrement in the condition: the first position tried is the last with
  // room for 22 bytes, and 0 is still tried. A 22-byte tail is tried at 0 alone.
  for (std::size_t at = tail->size() - kEndRecordSize + 1; at-- > 0;) {
    // The signature can also turn up by chance in other data or in a comment; a comment length
    // that overruns the tail rules such a match out.
    if (Le32(*tail, at) != kEndRecordSignature || Le16(*tail, at + 20) > tail->size() - at - kEndRecordSize) continue;
    const EndRecord end{.entries = Le16(*tail, at + 10), .size = Le32(*tail, at + 12), .offset = Le32(*tail, at + 16)};
    // One field of all ones is enough, and then all three values come from the ZIP64 record.
    if (end.entries == 0xFFFF || end.size == 0xFFFFFFFF || end.offset == 0xFFFFFFFF) {
      return ReadZip64EndRecord(file, tail_offset + at);
    }
    return end;
  }
  return Fail(ErrFormat);
}

// Replaces the 32-bit fields set to all ones by the ZIP64 extra field's
// values, which follow in this order: uncompressed size, compressed size,
// local header offset.
bool ApplyZip64Field(std::string_view extra, CentralRecord& record) {
  // Taken before any value is replaced. The extra field is read as holding just the needed values,
  // packed without gaps: if only the compressed size and the offset are all ones, they are at
  // bytes 0 and 8.
  const bool need[] = {record.uncompressed_size == 0xFFFFFFFF, record.compressed_size == 0xFFFFFFFF,
                       record.local_header_offset == 0xFFFFFFFF};
  if (!need[0] && !need[1] && !need[2]) return true;
  const auto field = FindExtraField(extra, kZip64ExtraField);
  if (!field) return false;
  std::uint64_t* const values[] = {&record.uncompressed_size, &record.compressed_size, &record.local_header_offset};
  std::size_t at = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!need[i]) continue;
    if (at + 8 > field->size()) return false;
    *values[i] = Le64(*field, at);
    at += 8;
  }
  return true;
}

bool IsFolder(std::string_view name, std::uint16_t made_by, std::uint32_t attributes) {
  if (name.ends_with('/') || (attributes & kDosFolderAttribute) != 0) return true;
  // For a Unix host the upper 16 bits of the attributes are the file mode: 0x41ED0000 gives
  // 0x41ED, octal 040755, a directory.
  return (made_by >> 8) == kUnixHost && S_ISDIR(attributes >> 16);
}

}  // namespace

Result<std::vector<CentralRecord>> ReadCentralDirectory(const ArchiveFile& file) {
  auto end = ReadEndRecord(file);
  if (!end) return Fail(end.error());
  // Both tests come before ReadBytes, which allocates the full size.
  if (end->size > kMaxDirectorySize || !file.Holds(end->offset, end->size)) {
    return Fail(Damaged(fmt::format("central directory at offset {} runs outside the file", end->offset)));
  }
  auto directory = file.ReadBytes(end->offset, end->size);
  if (!directory) return Fail(directory.error());
  const std::string_view bytes = *directory;

  std::vector<CentralRecord> records;
  for (std::size_t at = 0; at < bytes.size();) {
    // A lambda, so that the text is built only for an error; the record number counts from 0.
    const auto where = [&] { return fmt::format("central record {} at offset {}", records.size(), end->offset + at); };
    if (bytes.size() - at < kCentralRecordSize || Le32(bytes, at) != kCentralRecordSignature) {
      return Fail(Damaged(fmt::format("{} is not a central record", where())));
    }
    const std::size_t name_size = Le16(bytes, at + 28);
    const std::size_t extra_size = Le16(bytes, at + 30);
    const std::size_t comment_size = Le16(bytes, at + 32);
    // At most 46 + 3 * 65535 = 196651, so the sum cannot overflow; being at least 46, it also
    // makes the loop advance.
    const std::size_t record_size = kCentralRecordSize + name_size + extra_size + comment_size;
    if (record_size > bytes.size() - at) return Fail(Damaged(fmt::format("{} runs past the directory", where())));
    const std::string_view name = bytes.substr(at + kCentralRecordSize, name_size);
    const std::string_view extra = bytes.substr(at + kCentralRecordSize + name_size, extra_size);
    // Such a name would be cut short wherever it is used as a C string.
    if (name.find('\0') != std::string_view::npos) {
      return Fail(Damaged(fmt::format("{} has a name with a NUL byte", where())));
    }
    CentralRecord record{
        .name = std::string(name),
        .is_folder = IsFolder(name, Le16(bytes, at + 4), Le32(bytes, at + 38)),
        .coding = ReadEntryCoding(Le16(bytes, at + 8), Le16(bytes, at + 10), extra),
        .crc32 = Le32(bytes, at + 16),
        .compressed_size = Le32(bytes, at + 20),
        .uncompressed_size = Le32(bytes, at + 24),
        .local_header_offset = Le32(bytes, at + 42),
    };
    if (!ApplyZip64Field(extra, record)) return Fail(Damaged(fmt::format("{} lacks its ZIP64 field", where())));
    records.push_back(std::move(record));
    at += record_size;
  }
  // Catches a walk that ended cleanly but on a different number of records than declared.
  if (records.size() != end->entries) {
    return Fail(Damaged(fmt::format("the central directory holds {} records, its end record says {}", records.size(),
                                    end->entries)));
  }
  return records;
}

}  // namespace archiver
