#pragma once

// What one request to the object store sends, with the SHA-256 it is signed
// with: a few bytes held in memory (a completion's XML, or nothing), or a
// range of a file. A file range is read twice: once through a small buffer
// for its digest, which the signature needs before the first byte goes out,
// and again as libcurl asks for the bytes, straight into libcurl's own
// buffer. So a body costs the same little memory whatever its size.

#include <cstdint>
#include <span>
#include <string>

#include "common/awss3/input_file.h"
#include "errors/error.h"

namespace awss3 {

class RequestBody {
 public:
  // No body at all.
  RequestBody() : RequestBody(std::span<const char>()) {}
  // `bytes` must outlive the body.
  explicit RequestBody(std::span<const char> bytes);
  // `size` bytes of `file` from `offset`; `file` must outlive the body.
  // Fails when the file cannot be read or ends before the range does.
  static Result<RequestBody> FromFile(const InputFile& file, std::uint64_t offset, std::uint64_t size);

  std::uint64_t size() const { return size_; }
  const std::string& sha256_hex() const { return sha256_hex_; }

  // Fills `into` with the body's bytes from `position`; `into` must not
  // reach past the body's end. A file that has shrunk since its digest was
  // taken fails here, as "read <path>: the file ended early; ...".
  Status ReadAt(std::uint64_t position, std::span<char> into) const;

 private:
  RequestBody(const InputFile& file, std::uint64_t offset, std::uint64_t size, std::string sha256_hex)
      : file_(&file), offset_(offset), size_(size), sha256_hex_(std::move(sha256_hex)) {}

  const InputFile* file_ = nullptr;  // when null, the body is `bytes_`
  std::span<const char> bytes_;
  std::uint64_t offset_ = 0;  // of the range in `file_`
  std::uint64_t size_ = 0;
  std::string sha256_hex_;
};

}  // namespace awss3
