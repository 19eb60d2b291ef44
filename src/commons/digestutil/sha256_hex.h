#pragma once

// The SHA-256 digest of some bytes as lower-case hexadecimal text, the form
// both a licence's `sha256` and S3's x-amz-content-sha256 header take.

#include <span>
#include <string>
#include <string_view>

#include "commons/digestutil/digest_stream.h"

namespace digestutil {

// 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

// The same digest of bytes that come in pieces, such as a file read one
// buffer at a time, so that they never need to be in memory at once.
class Sha256HexStream {
 public:
  void Update(std::span<const char> bytes);
  // The digest of every piece given so far; the stream takes no more pieces.
  std::string Finish();

 private:
  DigestStream digest_{Algorithm::kSha256};
};

}  // namespace digestutil
