// SHA-1's low-level interface lets an iteration start from the saved inner
// and outer HMAC states by plain copies; OpenSSL 3 marks it deprecated but
// keeps it, and it uses the same accelerated block function as EVP.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "common/archiver/pbkdf2_sha1.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace archiver {
namespace {

constexpr std::size_t kBlockSize = 64;

using Digest = std::array<unsigned char, SHA_DIGEST_LENGTH>;

// An HMAC-SHA1 key, as the hash states after its inner and outer pads.
class HmacSha1 {
 public:
  explicit HmacSha1(std::string_view key) {
    std::array<unsigned char, kBlockSize> block{};
    if (key.size() > kBlockSize) {
      SHA1(reinterpret_cast<const unsigned char*>(key.data()), key.size(), block.data());
    } else {
      std::copy(key.begin(), key.end(), block.begin());
    }
    std::array<unsigned char, kBlockSize> pad;
    for (std::size_t i = 0; i < kBlockSize; ++i) pad[i] = block[i] ^ 0x36;
    SHA1_Init(&inner_);
    SHA1_Update(&inner_, pad.data(), pad.size());
    for (std::size_t i = 0; i < kBlockSize; ++i) pad[i] = block[i] ^ 0x5c;
    SHA1_Init(&outer_);
    SHA1_Update(&outer_, pad.data(), pad.size());
    OPENSSL_cleanse(block.data(), block.size());
    OPENSSL_cleanse(pad.data(), pad.size());
  }
  ~HmacSha1() {
    OPENSSL_cleanse(&inner_, sizeof inner_);
    OPENSSL_cleanse(&outer_, sizeof outer_);
  }
  HmacSha1(const HmacSha1&) = delete;
  HmacSha1& operator=(const HmacSha1&) = delete;

  // The code of `first` followed by `second`.
  Digest Code(std::span<const unsigned char> first, std::span<const unsigned char> second = {}) const {
    Digest digest;
    SHA_CTX hash = inner_;
    SHA1_Update(&hash, first.data(), first.size());
    SHA1_Update(&hash, second.data(), second.size());
    SHA1_Final(digest.data(), &hash);
    hash = outer_;
    SHA1_Update(&hash, digest.data(), digest.size());
    SHA1_Final(digest.data(), &hash);
    OPENSSL_cleanse(&hash, sizeof hash);
    return digest;
  }

 private:
  SHA_CTX inner_;
  SHA_CTX outer_;
};

}  // namespace

void Pbkdf2HmacSha1(std::string_view password, std::span<const unsigned char> salt, unsigned iterations,
                    std::span<unsigned char> out) {
  const HmacSha1 hmac(password);
  for (std::uint32_t block = 1; !out.empty(); ++block) {
    const std::array<unsigned char, 4> index{static_cast<unsigned char>(block >> 24),
                                             static_cast<unsigned char>(block >> 16),
                                             static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block)};
    Digest u = hmac.Code(salt, index);
    Digest sum = u;
    for (unsigned i = 1; i < iterations; ++i) {
      u = hmac.Code(u);
      for (std::size_t k = 0; k < sum.size(); ++k) sum[k] ^= u[k];
    }
    const std::size_t count = std::min(out.size(), sum.size());
    std::copy_n(sum.begin(), count, out.begin());
    out = out.subspan(count);
    OPENSSL_cleanse(u.data(), u.size());
    OPENSSL_cleanse(sum.data(), sum.size());
  }
}

}  // namespace archiver
