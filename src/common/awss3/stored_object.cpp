/*
 * Finds an object's size and ETag in two independent ways: Head asks the store, and UploadETag
 * works the ETag out from a local file. UploadETag takes its split from PlanUpload, as Uploader
 * does, so the two ETags can be compared only if the options match those of the upload.
 */
#include "common/awss3/stored_object.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "common/awss3/exchange.h"
#include "commons/digestutil/digest_stream.h"
#include "commons/strutil/hex.h"

namespace awss3 {
namespace {

constexpr std::size_t kReadBuffer = 1 << 20;
constexpr long kNotFound = 404;

// The MD5 of `size` bytes of `file` from `offset`.
Result<std::vector<unsigned char>> Md5Of(const InputFile& file, std::uint64_t offset, std::uint64_t size,
                                         std::vector<char>& buffer) {
  digestutil::DigestStream md5(digestutil::Algorithm::kMd5);
  for (std::uint64_t done = 0; done < size;) {
    // The last piece is cut to what remains: with a 1 MiB buffer, 2.5 MiB is read as 1, 1 and 0.5
    // MiB.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
    const std::span<char> piece(buffer.data(), n);
    if (Status read = file.ReadAt(offset + done, piece); !read) return Fail(read.error());
    md5.Update(std::span<const char>(piece));
    done += n;
  }
  return md5.Finish();
}

}  // namespace

Result<std::optional<StoredObject>> ObjectInspector::Head(std::string_view bucket, std::string_view key) const {
  const std::string context = "head object " + std::string(bucket) + "/" + std::string(key);
  auto connection = connections_.Take();
  Exchange head(*connection, client_, {"HEAD", client_.ObjectUrl(bucket, key), std::string(kObjectContentType), {}});
  if (Status answered = head.Perform(); !answered) {
    // Perform reports any answer outside 2xx as a failure, so a missing object has to be told
    // apart here by its status; other failures stay errors.
    if (head.HttpStatus() == kNotFound) return std::optional<StoredObject>();
    return FailWrap(context, answered.error());
  }
  StoredObject object{.etag = head.ResponseHeader("ETag")};
  const std::string length = head.ResponseHeader("Content-Length");
  const auto [end, failed] = std::from_chars(length.data(), length.data() + length.size(), object.size);
  // from_chars stops at the first character that is not a digit without failing, so "12x" is
  // caught only by the check on `end`; an absent header is an empty string and fails outright.
  if (failed != std::errc() || end != length.data() + length.size()) {
    return Fail(context + ": the answer has no valid Content-Length");
  }
  return std::optional<StoredObject>(std::move(object));
}

Result<std::string> UploadETag(const InputFile& file, const UploaderOptions& options) {
  auto size = file.Size();
  if (!size) return Fail(size.error());
  std::vector<char> buffer(kReadBuffer);
  const UploadPlan plan = PlanUpload(*size, options);
  // An empty file also comes this way, since 0 is never above the threshold, and gets the MD5 of
  // no bytes.
  if (!plan.multipart) {
    auto md5 = Md5Of(file, 0, *size, buffer);
    if (!md5) return Fail(md5.error());
    return fmt::format("\"{}\"", strutil::LowerHex(std::span<const unsigned char>(*md5)));
  }
  digestutil::DigestStream of_parts(digestutil::Algorithm::kMd5);
  std::uint64_t parts = 0;
  // With the default options a 2,100 MiB file makes 131 parts of 16 MiB and one of 4 MiB, so its
  // ETag ends in "-132".
  for (std::uint64_t offset = 0; offset < *size; offset += plan.part_size, ++parts) {
    auto md5 = Md5Of(file, offset, std::min(plan.part_size, *size - offset), buffer);
    if (!md5) return Fail(md5.error());
    // The outer MD5 takes each part's raw digest bytes, not their hex text; hex would give a
    // different ETag.
    of_parts.Update(std::span<const unsigned char>(*md5));
  }
  return fmt::format("\"{}-{}\"", strutil::LowerHex(std::span<const unsigned char>(of_parts.Finish())), parts);
}

}  // namespace awss3
