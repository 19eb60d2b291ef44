#include "common/awss3/request_body.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "commons/digestutil/sha256_hex.h"

namespace awss3 {
namespace {

// Read at a time for the digest: large enough that the reads cost little
// beside the hashing, small enough to stay in the processor's cache.
constexpr std::uint64_t kDigestReadBytes = 256 * 1024;

}  // namespace

RequestBody::RequestBody(std::span<const char> bytes)
    : bytes_(bytes), size_(bytes.size()),
      sha256_hex_(digestutil::Sha256Hex(std::string_view(bytes.data(), bytes.size()))) {}

Result<RequestBody> RequestBody::FromFile(const InputFile& file, std::uint64_t offset, std::uint64_t size) {
  const auto buffer_size = static_cast<std::size_t>(std::min(size, kDigestReadBytes));
  const auto buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
  digestutil::Sha256HexStream digest;
  for (std::uint64_t done = 0; done < size;) {
    const std::span<char> piece(buffer.get(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer_size, size - done)));
    if (auto read = file.ReadAt(offset + done, piece); !read) return Fail(read.error());
    digest.Update(piece);
    done += piece.size();
  }
  return RequestBody(file, offset, size, digest.Finish());
}

Status RequestBody::ReadAt(std::uint64_t position, std::span<char> into) const {
  if (file_ != nullptr) return file_->ReadAt(offset_ + position, into);
  if (!into.empty()) std::memcpy(into.data(), bytes_.data() + position, into.size());
  return {};
}

}  // namespace awss3
