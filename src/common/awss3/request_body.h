#pragma once

// What one request to the object store sends: a few bytes held in memory (a
// completion's XML, or nothing), or a range of a file.
//
// Bytes in memory are signed with their SHA-256, so the store refuses them
// if they change on the way. A file range is read once, as libcurl asks for
// its bytes, straight into libcurl's own buffer, and goes out as
// UNSIGNED-PAYLOAD: its digest could only be signed after a first pass over
// the whole range, before the first byte went out. Its integrity is checked
// after the fact instead (exchange.h): the exchange takes the MD5 of the
// bytes as it hands them over, and the store must answer that MD5 as the
// object's or the part's ETag. So a body costs the same little memory
// whatever its size, and each of its bytes is read and hashed once.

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
  static RequestBody FromFile(const InputFile& file, std::uint64_t offset, std::uint64_t size);

  std::uint64_t size() const { return size_; }
  // Read from a file, so checked by the ETag its answer carries.
  bool from_file() const { return file_ != nullptr; }
  // What x-amz-content-sha256 says of the body: its SHA-256 in hex, or
  // "UNSIGNED-PAYLOAD" for a file range.
  const std::string& payload_hash() const { return payload_hash_; }

  // Fills `into` with the body's bytes from `position`; `into` must not
  // reach past the body's end. A file that has shrunk since the upload began
  // fails here, as "read <path>: the file ended early; ...".
  Status ReadAt(std::uint64_t position, std::span<char> into) const;

 private:
  RequestBody(const InputFile& file, std::uint64_t offset, std::uint64_t size);

  const InputFile* file_ = nullptr;  // when null, the body is `bytes_`
  std::span<const char> bytes_;
  std::uint64_t offset_ = 0;  // of the range in `file_`
  std::uint64_t size_ = 0;
  std::string payload_hash_;
};

}  // namespace awss3
