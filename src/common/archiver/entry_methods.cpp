#include "common/archiver/entry_methods.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "common/archiver/errors.h"

namespace archiver {
namespace {

constexpr std::uint32_t kEndOfCentralDirectory = 0x06054b50;
constexpr std::uint32_t kZip64EndLocator = 0x07064b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint16_t kAesExtra = 0x9901;

constexpr std::uint16_t kFlagEncrypted = 1u << 0;
constexpr std::uint16_t kFlagStrongEncryption = 1u << 6;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kMethodAes = 99;

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
// No real archive has a central directory anywhere near this size; a claim
// beyond it is a damaged or hostile archive.
constexpr std::uint64_t kMaxCentralDirectorySize = 1ull << 30;

std::uint16_t U16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t U32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(U16(b, at)) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}
std::uint64_t U64(std::string_view b, std::size_t at) {
  return static_cast<std::uint64_t>(U32(b, at)) | static_cast<std::uint64_t>(U32(b, at + 4)) << 32;
}

std::optional<std::string> ReadAt(int fd, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

// The data of the first extra field with `id`, if any.
std::optional<std::string_view> ExtraField(std::string_view extra, std::uint16_t id) {
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::uint16_t field = U16(extra, at);
    const std::size_t size = U16(extra, at + 2);
    if (at + 4 + size > extra.size()) return std::nullopt;
    if (field == id) return extra.substr(at + 4, size);
    at += 4 + size;
  }
  return std::nullopt;
}

// What one header (central or local) says about its entry.
Status Judge(std::uint16_t flags, std::uint16_t method, std::string_view extra) {
  if ((flags & kFlagEncrypted) != 0) {
    // WinZip AES marks its entries with method 99 and keeps the real method
    // in its extra field; anything else encrypted is the old ZIP encryption
    // or PKWARE's strong encryption.
    const auto aes = ExtraField(extra, kAesExtra);
    if (method != kMethodAes || (flags & kFlagStrongEncryption) != 0 || !aes || aes->size() < 7) {
      return Fail(ErrDecryption);
    }
    method = U16(*aes, 5);
  }
  if (method != kMethodStored && method != kMethodDeflated) return Fail(ErrAlgorithm);
  return {};
}

struct EndRecord {
  std::uint64_t entries;
  std::uint64_t offset;
  std::uint64_t size;
};

std::optional<EndRecord> FindEndRecord(int fd, std::uint64_t file_size) {
  if (file_size < kEndRecordSize) return std::nullopt;
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, kEndRecordSize + kMaxCommentSize);
  const auto tail = ReadAt(fd, file_size - tail_size, static_cast<std::size_t>(tail_size));
  if (!tail) return std::nullopt;
  for (std::size_t at = tail->size() - kEndRecordSize + 1; at-- > 0;) {
    if (U32(*tail, at) != kEndOfCentralDirectory) continue;
    EndRecord end{U16(*tail, at + 10), U32(*tail, at + 16), U32(*tail, at + 12)};
    const std::uint64_t record_offset = file_size - tail_size + at;
    const bool zip64 = end.entries == 0xFFFF || end.offset == 0xFFFFFFFF || end.size == 0xFFFFFFFF;
    if (!zip64 || record_offset < 20) return end;
    const auto locator = ReadAt(fd, record_offset - 20, 20);
    if (!locator || U32(*locator, 0) != kZip64EndLocator) return end;
    const auto end64 = ReadAt(fd, U64(*locator, 8), 56);
    if (!end64 || U32(*end64, 0) != kZip64End) return std::nullopt;
    return EndRecord{U64(*end64, 32), U64(*end64, 48), U64(*end64, 40)};
  }
  return std::nullopt;
}

// The local header's verdict; a local header that is not there makes its
// entry fail as a damaged archive.
Status JudgeLocalHeader(int fd, std::uint64_t offset) {
  const auto header = ReadAt(fd, offset, kLocalHeaderSize);
  if (!header || U32(*header, 0) != kLocalHeader) return Fail(ErrFormat);
  const std::size_t name_size = U16(*header, 26);
  const std::size_t extra_size = U16(*header, 28);
  const auto extra = ReadAt(fd, offset + kLocalHeaderSize + name_size, extra_size);
  if (!extra) return Fail(ErrFormat);
  return Judge(U16(*header, 6), U16(*header, 8), *extra);
}

}  // namespace

Result<std::vector<EntryMethod>> ReadEntryMethods(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Fail(ErrFormat);
  const auto end = FindEndRecord(fd, static_cast<std::uint64_t>(info.st_size));
  if (!end || end->size > kMaxCentralDirectorySize) return Fail(ErrFormat);
  const auto directory = ReadAt(fd, end->offset, static_cast<std::size_t>(end->size));
  if (!directory) return Fail(ErrFormat);

  struct Located {
    std::uint64_t local_offset;
    EntryMethod method;
  };
  std::vector<Located> entries;
  for (std::size_t at = 0; at + kCentralHeaderSize <= directory->size() && U32(*directory, at) == kCentralHeader;) {
    const std::size_t name_size = U16(*directory, at + 28);
    const std::size_t extra_size = U16(*directory, at + 30);
    const std::size_t comment_size = U16(*directory, at + 32);
    const std::size_t next = at + kCentralHeaderSize + name_size + extra_size + comment_size;
    if (next > directory->size()) return Fail(ErrFormat);
    const std::string_view name = std::string_view(*directory).substr(at + kCentralHeaderSize, name_size);
    const std::string_view extra = std::string_view(*directory).substr(at + kCentralHeaderSize + name_size, extra_size);

    std::uint64_t local_offset = U32(*directory, at + 42);
    if (local_offset == 0xFFFFFFFF) {
      // The ZIP64 field holds the 64-bit values of the fields set to all
      // ones, in this order: sizes first, then the offset.
      const auto zip64 = ExtraField(extra, kZip64Extra);
      std::size_t skip = 0;
      if (U32(*directory, at + 24) == 0xFFFFFFFF) skip += 8;
      if (U32(*directory, at + 20) == 0xFFFFFFFF) skip += 8;
      if (!zip64 || zip64->size() < skip + 8) return Fail(ErrFormat);
      local_offset = U64(*zip64, skip);
    }
    Status accepted = Judge(U16(*directory, at + 8), U16(*directory, at + 10), extra);
    // libarchive decodes an entry by what its local header says, which a
    // crafted archive can make differ from the central record.
    if (accepted) accepted = JudgeLocalHeader(fd, local_offset);
    entries.push_back({local_offset, {std::string(name), std::move(accepted)}});
    at = next;
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Located& a, const Located& b) { return a.local_offset < b.local_offset; });
  std::vector<EntryMethod> methods;
  methods.reserve(entries.size());
  for (Located& entry : entries) methods.push_back(std::move(entry.method));
  return methods;
}

}  // namespace archiver
