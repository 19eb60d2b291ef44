#pragma once

// The archive file, read by offset (pread): records where the central
// directory says they are, and an entry's stored bytes front to back in large
// blocks. Every range is checked against the file's size before it is read
// or anything is allocated for it.

#include <cstdint>
#include <span>
#include <string>

#include "common/archiver/file_descriptor.h"
#include "errors/error.h"

namespace archiver {

class ArchiveFile {
 public:
  static Result<ArchiveFile> Open(std::string path);

  std::uint64_t size() const { return size_; }
  // Whether `length` bytes from `offset` lie inside the file.
  bool Holds(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  // Reads exactly `out.size()` bytes from `offset`. A range outside the file
  // fails with ErrFormat.
  Status ReadAt(std::uint64_t offset, std::span<char> out) const;
  // The same into a new string; `length` is checked before allocating.
  Result<std::string> ReadBytes(std::uint64_t offset, std::uint64_t length) const;

 private:
  ArchiveFile(std::string path, FileDescriptor file, std::uint64_t size)
      : path_(std::move(path)), file_(std::move(file)), size_(size) {}

  std::string path_;
  FileDescriptor file_;
  std::uint64_t size_;
};

// One entry's stored bytes, [begin, begin + length) of the archive, handed
// out front to back.
class EntryData {
 public:
  // The range has been checked with ArchiveFile::Holds. `buffer` is where
  // Next() reads into; it outlives this object.
  EntryData(const ArchiveFile& file, std::uint64_t begin, std::uint64_t length, std::span<char> buffer)
      : file_(&file), next_(begin), remaining_(length), buffer_(buffer) {}

  std::uint64_t remaining() const { return remaining_; }
  // The next block (at most the buffer's size); empty at the end.
  Result<std::span<char>> Next();
  // Reads the next `out.size()` bytes (at most remaining()) straight into `out`.
  Status ReadInto(std::span<char> out);

 private:
  const ArchiveFile* file_;
  std::uint64_t next_;
  std::uint64_t remaining_;
  std::span<char> buffer_;
};

}  // namespace archiver
