#pragma once

// What is judged of a whole archive before its first entry is extracted, so
// that a crafted archive is refused with nothing written: no two entries may
// land on the same path, and what the entries declare must fit in the disk.

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/archiver/central_directory.h"
#include "errors/error.h"

namespace archiver {

// Fails with ErrDuplicateEntry, wrapped as "zip: duplicate entry <path>",
// when two entries clean to the same path inside the output folder and one
// of them is a file ("data/x" and "data/../data/x", or a file "data" and a
// folder "data/"); a folder given twice is harmless. Names that leave the
// folder are left to the extraction, which refuses them.
Status CheckEntriesDistinct(const std::vector<CentralRecord>& records);

// Space kept free beyond what the entries need: the output folder's disk is
// often the database's too.
inline constexpr std::uint64_t kFreeSpaceMargin = 16ull << 20;

// The bytes extracting `records` takes on a file system of `block_size`
// blocks: each entry rounded up to whole blocks, one more block each for its
// directory entry and inode, and kFreeSpaceMargin. Saturates at 2^64 - 1.
std::uint64_t SpaceToExtract(const std::vector<CentralRecord>& records, std::uint64_t block_size);

// Fails with ErrNotEnoughSpace, wrapped as "not enough space in <folder> to
// extract <archive>: needs N, has M" (bytes), when SpaceToExtract exceeds
// what the file system of `out_folder`, which exists, has free for this
// process.
Status CheckRoomToExtract(const std::vector<CentralRecord>& records, std::string_view archive,
                          std::string_view out_folder);

}  // namespace archiver
