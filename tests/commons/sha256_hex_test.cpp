#include "commons/digestutil/sha256_hex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Sha256HexTest, GivesTheDigestInLowerCaseHexadecimal) {
  EXPECT_EQ(digestutil::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digestutil::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(digestutil::Sha256Hex(std::string("a\0b", 3)),
            "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138");
}

}  // namespace
