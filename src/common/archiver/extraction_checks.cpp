/*
 * Checks an archive's central records before extraction, using their names and declared sizes.
 * CheckEntriesDistinct looks for entries that land on one path, and CheckRoomToExtract compares
 * the estimate from SpaceToExtract with the file system's free space. Sizes come from the archive,
 * so the sums stop at the 64-bit maximum instead of wrapping to a small number.
 */
#include "common/archiver/extraction_checks.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <limits>
#include <string>
#include <unordered_map>

#include <fmt/format.h>

#include "common/archiver/entry_path.h"
#include "common/archiver/errors.h"
#include "commons/fsutil/system_error.h"

namespace archiver {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) { return b > kMax - a ? kMax : a + b; }

// Needs a nonzero `block`, which SpaceToExtract ensures. With 4096-byte blocks, 4097 bytes take 2
// blocks, so 8192.
std::uint64_t RoundUp(std::uint64_t size, std::uint64_t block) {
  const std::uint64_t blocks = size / block + (size % block != 0 ? 1 : 0);
  return blocks > kMax / block ? kMax : blocks * block;
}

}  // namespace

Status CheckEntriesDistinct(const std::vector<CentralRecord>& records) {
  std::unordered_map<std::string, bool> folder_at;  // cleaned path -> whether a folder entry made it
  for (const CentralRecord& record : records) {
    auto path = PathInsideFolder(record.name);
    // Names that leave the folder, or name the folder itself, are skipped here and not reported as
    // duplicates.
    if (!path || *path == ".") continue;
    const auto [seen, first] = folder_at.emplace(*path, record.is_folder);
    // A folder may be listed repeatedly; two files, or a file and a folder, on one path fail.
    if (first || (seen->second && record.is_folder)) continue;
    return Fail(errors::Error::WithCause(fmt::format("zip: duplicate entry {}", QuoteName(*path)), ErrDuplicateEntry));
  }
  return {};
}

std::uint64_t SpaceToExtract(const std::vector<CentralRecord>& records, std::uint64_t block_size) {
  const std::uint64_t block = block_size == 0 ? 1 : block_size;
  std::uint64_t total = kFreeSpaceMargin;
  for (const CentralRecord& record : records) {
    // The extra block per entry means even an empty file counts: 5000 bytes at 4096 add 8192 +
    // 4096 = 12288.
    total = SaturatingAdd(total, SaturatingAdd(RoundUp(record.uncompressed_size, block), block));
  }
  return total;
}

Status CheckRoomToExtract(const std::vector<CentralRecord>& records, std::string_view archive,
                          std::string_view out_folder) {
  const std::string folder(out_folder);
  struct statvfs file_system{};
  if (::statvfs(folder.c_str(), &file_system) != 0) return Fail(fsutil::SystemError("statvfs", folder, errno));
  // statvfs counts f_bavail in units of f_frsize; f_bsize stands in when that is zero.
  const std::uint64_t block = file_system.f_frsize != 0 ? file_system.f_frsize : file_system.f_bsize;
  const std::uint64_t needs = SpaceToExtract(records, block);
  const std::uint64_t blocks_free = file_system.f_bavail;
  const std::uint64_t has = blocks_free > kMax / (block == 0 ? 1 : block) ? kMax : blocks_free * block;
  if (needs <= has) return {};
  return Fail(errors::Error::WithCause(
      fmt::format("not enough space in {} to extract {}: needs {}, has {}", out_folder, archive, needs, has),
      ErrNotEnoughSpace));
}

}  // namespace archiver
