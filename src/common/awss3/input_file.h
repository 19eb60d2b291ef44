#pragma once

// A file opened for upload. The uploader reads it by offset, a buffer at a
// time as its bytes are hashed and sent, so a file of any size costs no
// memory of its own. The file is closed when the object goes away.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "errors/error.h"

namespace awss3 {

// What tells one state of a file from the next: a write changes the size or
// the modification time, and the change time moves with any change, even
// one that sets the modification time back.
struct FileVersion {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileVersion&) const = default;
};

class InputFile {
 public:
  // Fails with "open <path>: <reason>".
  static Result<InputFile> Open(const std::filesystem::path& path);
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The size now, in bytes.
  Result<std::uint64_t> Size() const;
  // The size and times now. Fails with "stat <path>: <reason>".
  Result<FileVersion> Version() const;
  // Fills `into` from `offset`; a file that ends early is an error.
  Status ReadAt(std::uint64_t offset, std::span<char> into) const;

 private:
  InputFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
};

}  // namespace awss3
