/*
 * Opens a regular file, remembers its size and serves reads by absolute offset. ArchiveFile does
 * the checked reading; EntryData adds a cursor over one range and passes its reads through ReadAt.
 * Since pread leaves the descriptor's own position alone, reads at different places do not disturb
 * each other.
 */
#include "common/archiver/archive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/archiver/errors.h"
#include "commons/fsutil/system_error.h"

namespace archiver {

Result<ArchiveFile> ArchiveFile::Open(std::string path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return Fail(fsutil::SystemError("open", path, errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return Fail(fsutil::SystemError("stat", path, errno));
  if (!S_ISREG(info.st_mode)) return Fail(ErrFormat);
  // Entries are read front to back: let the kernel read well ahead.
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return ArchiveFile(std::move(path), std::move(file), static_cast<std::uint64_t>(info.st_size));
}

Status ArchiveFile::ReadAt(std::uint64_t offset, std::span<char> out) const {
  if (!Holds(offset, out.size())) return Fail(ErrFormat);
  // pread may return fewer bytes than asked, so `out` and `offset` move on together: after 3 of 8
  // bytes at offset 100, the next call asks for 5 at 103.
  while (!out.empty()) {
    const ssize_t count = ::pread(file_.get(), out.data(), out.size(), static_cast<off_t>(offset));
    if (count < 0) {
      if (errno == EINTR) continue;
      return Fail(fsutil::SystemError("read", path_, errno));
    }
    // The file shrank under us.
    if (count == 0) return Fail(ErrFormat);
    out = out.subspan(static_cast<std::size_t>(count));
    offset += static_cast<std::uint64_t>(count);
  }
  return {};
}

Result<std::string> ArchiveFile::ReadBytes(std::uint64_t offset, std::uint64_t length) const {
  if (!Holds(offset, length)) return Fail(ErrFormat);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  if (auto read = ReadAt(offset, bytes); !read) return Fail(read.error());
  return bytes;
}

Result<std::span<char>> EntryData::Next() {
  // With nothing remaining, `count` is 0 and the block is empty. Each call fills the same buffer
  // from its start, so a block must be used up before the next call.
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, buffer_.size()));
  const std::span<char> block = buffer_.first(count);
  if (auto read = ReadInto(block); !read) return Fail(read.error());
  return block;
}

Status EntryData::ReadInto(std::span<char> out) {
  if (out.size() > remaining_) return Fail(ErrFormat);
  if (auto read = file_->ReadAt(next_, out); !read) return read;
  // The cursor moves only after a successful read.
  next_ += out.size();
  remaining_ -= out.size();
  return {};
}

}  // namespace archiver
