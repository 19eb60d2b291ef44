#include "common/archiver/entry_layout.h"

#include <algorithm>
#include <numeric>

#include "common/archiver/errors.h"

namespace archiver {

Result<std::vector<std::uint64_t>> EntryEnds(const std::vector<CentralRecord>& records, std::uint64_t archive_size) {
  std::vector<std::size_t> by_offset(records.size());
  std::iota(by_offset.begin(), by_offset.end(), std::size_t{0});
  std::ranges::sort(by_offset, {}, [&](std::size_t i) { return records[i].local_header_offset; });

  std::vector<std::uint64_t> ends(records.size(), archive_size);
  for (std::size_t k = 0; k < by_offset.size(); ++k) {
    const CentralRecord& record = records[by_offset[k]];
    // An entry that does not fit in the archive is the reader's to refuse,
    // as a damaged archive, when it gets there.
    if (record.local_header_offset > archive_size || archive_size - record.local_header_offset < kLocalHeaderSize ||
        record.compressed_size > archive_size - record.local_header_offset - kLocalHeaderSize) {
      continue;
    }
    const std::uint64_t end =
        k + 1 < by_offset.size() ? std::min(records[by_offset[k + 1]].local_header_offset, archive_size) : archive_size;
    // Written as differences: offsets and sizes come from the archive and may
    // be anything up to 2^64 - 1.
    if (end - record.local_header_offset < kLocalHeaderSize ||
        record.compressed_size > end - record.local_header_offset - kLocalHeaderSize) {
      return Fail(ErrOverlappingEntries);
    }
    ends[by_offset[k]] = end;
  }
  return ends;
}

}  // namespace archiver
