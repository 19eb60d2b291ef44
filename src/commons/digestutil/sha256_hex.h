#pragma once

// The SHA-256 digest of some bytes as lower-case hexadecimal text, the form
// both a licence's `sha256` and S3's x-amz-content-sha256 header take.

#include <string>
#include <string_view>

namespace digestutil {

// 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace digestutil
