/*
 * Derives keys with Pbkdf2HmacSha1 and compares them with two independent references: a fixed
 * published vector and OpenSSL's own derivation over a grid of sizes and iteration counts. Both
 * tests go through Derive, which sizes the output buffer, because the key length is taken from
 * that buffer and not passed separately. Passwords and salt are built in code, so the three
 * numbers in a failure's trace are enough to reproduce it.
 */
#include "common/archiver/pbkdf2_sha1.h"

#include <openssl/evp.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace archiver {
namespace {

std::vector<unsigned char> Derive(const std::string& password, const std::string& salt, unsigned iterations,
                                  std::size_t size) {
  std::vector<unsigned char> out(size);
  Pbkdf2HmacSha1(password, {reinterpret_cast<const unsigned char*>(salt.data()), salt.size()}, iterations, out);
  return out;
}

TEST(Pbkdf2HmacSha1Test, KnownAnswer) {
  // The first vector of RFC 6070.
  const std::vector<unsigned char> expected = {0x0c, 0x60, 0xc8, 0x0f, 0x96, 0x1f, 0x0e, 0x71, 0xf3, 0xa9,
                                               0xb5, 0x24, 0xaf, 0x60, 0x12, 0x06, 0x2f, 0xe0, 0x37, 0xa6};
  EXPECT_EQ(Derive("password", "salt", 1, 20), expected);
}

// Keys shorter than, as long as and longer than SHA-1's block (those are
// hashed first), and outputs that end inside a digest, as WinZip AES asks for.
TEST(Pbkdf2HmacSha1Test, AgreesWithOpenSsl) {
  for (const std::size_t password_size : {0, 1, 13, 63, 64, 65, 200}) {
    // A digest is 20 bytes, so 34 is one whole digest and 14 bytes, 50 two and 10, 66 three and 6.
    for (const std::size_t out_size : {34, 50, 66}) {
      for (const unsigned iterations : {1u, 2u, 1000u}) {
        SCOPED_TRACE(testing::Message() << password_size << " " << out_size << " " << iterations);
        std::string password;
        for (std::size_t i = 0; i < password_size; ++i) password += static_cast<char>('!' + i * 7 % 90);
        const std::string salt = "\x01\x02salt of sixteen";
        std::vector<unsigned char> expected(out_size);
        // OpenSSL returns 1 on success; a failed call must stop here, before its buffer is taken
        // as the expected key.
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                                    static_cast<int>(iterations), EVP_sha1(), static_cast<int>(out_size),
                                    expected.data()),
                  1);
        EXPECT_EQ(Derive(password, salt, iterations, out_size), expected);
      }
    }
  }
}

}  // namespace
}  // namespace archiver
