// SHA-1's low-level interface lets an iteration start from the saved inner
// and outer HMAC states by plain copies and run one block compression from
// each; OpenSSL 3 marks it deprecated but keeps it, and it uses the same
// accelerated block function as EVP.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "common/archiver/pbkdf2_sha1.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace archiver {
namespace {

constexpr std::size_t kBlockSize = 64;
// A digest hashed after a pad block: 84 bytes, in bits.
constexpr unsigned kPaddedDigestBits = (kBlockSize + SHA_DIGEST_LENGTH) * 8;

using Digest = std::array<unsigned char, SHA_DIGEST_LENGTH>;

// A block holding a digest and SHA-1's padding for a message of a pad block
// and that digest.
std::array<unsigned char, kBlockSize> PaddedDigestBlock() {
  std::array<unsigned char, kBlockSize> block{};
  block[SHA_DIGEST_LENGTH] = 0x80;
  block[kBlockSize - 2] = static_cast<unsigned char>(kPaddedDigestBits >> 8);
  block[kBlockSize - 1] = static_cast<unsigned char>(kPaddedDigestBits & 0xFF);
  return block;
}

void LoadState(const SHA_CTX& from, SHA_CTX& to) {
  to.h0 = from.h0;
  to.h1 = from.h1;
  to.h2 = from.h2;
  to.h3 = from.h3;
  to.h4 = from.h4;
}

// The hash state's words, big-endian, at the front of `block`; whole-word
// stores, which the next compression's loads can take straight over.
void StoreState(const SHA_CTX& hash, std::array<unsigned char, kBlockSize>& block) {
  const std::uint32_t words[] = {__builtin_bswap32(hash.h0), __builtin_bswap32(hash.h1), __builtin_bswap32(hash.h2),
                                 __builtin_bswap32(hash.h3), __builtin_bswap32(hash.h4)};
  std::memcpy(block.data(), words, sizeof words);
}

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
  Digest Code(std::span<const unsigned char> first, std::span<const unsigned char> second) const {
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

  // Replaces the digest at the front of `block` (a padded one-block message,
  // see PaddedDigestBlock) by its code: one compression from each saved
  // state, without the padding and wiping that SHA1_Final does each time.
  // Only the five state words are copied: the rest of SHA_CTX is buffering
  // that a single compression does not use.
  void CodeInPlace(std::array<unsigned char, kBlockSize>& block, SHA_CTX& work) const {
    LoadState(inner_, work);
    SHA1_Transform(&work, block.data());
    StoreState(work, block);
    LoadState(outer_, work);
    SHA1_Transform(&work, block.data());
    StoreState(work, block);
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
    Digest first = hmac.Code(salt, index);
    Digest sum = first;
    auto u = PaddedDigestBlock();
    std::copy(first.begin(), first.end(), u.begin());
    SHA_CTX work{};
    for (unsigned i = 1; i < iterations; ++i) {
      hmac.CodeInPlace(u, work);
      for (std::size_t k = 0; k < sum.size(); ++k) sum[k] ^= u[k];
    }
    const std::size_t count = std::min(out.size(), sum.size());
    std::copy_n(sum.begin(), count, out.begin());
    out = out.subspan(count);
    OPENSSL_cleanse(first.data(), first.size());
    OPENSSL_cleanse(u.data(), u.size());
    OPENSSL_cleanse(&work, sizeof work);
    OPENSSL_cleanse(sum.data(), sum.size());
  }
}

}  // namespace archiver
