/*
 * Gives a body held in memory and a range of a file one way to be read, by position within the
 * body.
 */
#include "common/awss3/request_body.h"

#include <cstring>

#include "commons/digestutil/sha256_hex.h"

namespace awss3 {

RequestBody::RequestBody(std::span<const char> bytes)
    : bytes_(bytes), size_(bytes.size()),
      payload_hash_(digestutil::Sha256Hex(std::string_view(bytes.data(), bytes.size()))) {}

RequestBody::RequestBody(const InputFile& file, std::uint64_t offset, std::uint64_t size)
    : file_(&file), offset_(offset), size_(size), payload_hash_("UNSIGNED-PAYLOAD") {}

RequestBody RequestBody::FromFile(const InputFile& file, std::uint64_t offset, std::uint64_t size) {
  return RequestBody(file, offset, size);
}

Status RequestBody::ReadAt(std::uint64_t position, std::span<char> into) const {
  // Position 100 of a range that starts at 4096 is byte 4196 of the file.
  if (file_ != nullptr) return file_->ReadAt(offset_ + position, into);
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!into.empty()) std::memcpy(into.data(), bytes_.data() + position, into.size());
  return {};
}

}  // namespace awss3
