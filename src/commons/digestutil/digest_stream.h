#pragma once

// A digest of bytes that come in pieces, such as a file read one buffer at a
// time, so that they never need to be in memory at once.

#include <span>
#include <string_view>
#include <vector>

struct evp_md_ctx_st;

namespace digestutil {

enum class Algorithm {
  kSha256,
  kMd5,  // for the ETags an object store gives; never for anything that must resist forgery
};

class DigestStream {
 public:
  explicit DigestStream(Algorithm algorithm);
  ~DigestStream();
  DigestStream(const DigestStream&) = delete;
  DigestStream& operator=(const DigestStream&) = delete;

  void Update(std::span<const char> bytes);
  void Update(std::span<const unsigned char> bytes);
  // The digest of every piece given so far; the stream takes no more pieces.
  std::vector<unsigned char> Finish();

 private:
  evp_md_ctx_st* context_;
};

}  // namespace digestutil
