#pragma once

// Where the entries of an archive lie, judged from the central directory
// before anything is extracted. Each entry owns the bytes from its local
// header to the end of its data; an archive whose records share bytes is a
// crafted one (many records pointing at one large entry extract it many
// times over), never something a writer makes.

#include <cstdint>
#include <vector>

#include "common/archiver/central_directory.h"
#include "errors/error.h"

namespace archiver {

// A local header is at least this long, before its name and extra field.
inline constexpr std::uint64_t kLocalHeaderSize = 30;

// For each record (by index), the offset its local header and data must end
// by: where the next entry's local header begins, or the end of the archive.
// Fails with ErrOverlappingEntries when two records begin at the same offset
// or a record's shortest possible extent (a bare local header and its stored
// data) passes that end. A record whose entry would run past the end of the
// archive is left to ZipReader, which refuses it as damaged (ErrFormat) when
// it gets there; its end is the archive's. ZipReader checks the exact extent, with the local
// header's own name and extra field, when it opens the entry.
Result<std::vector<std::uint64_t>> EntryEnds(const std::vector<CentralRecord>& records, std::uint64_t archive_size);

}  // namespace archiver
