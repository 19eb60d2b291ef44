#include "commons/digestutil/sha256_hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

TEST(Sha256HexTest, GivesTheDigestInLowerCaseHexadecimal) {
  EXPECT_EQ(digestutil::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digestutil::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(digestutil::Sha256Hex(std::string("a\0b", 3)),
            "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138");
}

// Bytes given in pieces of any size, empty ones and ones that cross the
// algorithm's 64-byte blocks among them, hash as they do whole.
TEST(Sha256HexTest, AStreamOfPiecesGivesTheDigestOfTheWhole) {
  std::string whole;
  for (int i = 0; i < 200'000; ++i) whole.push_back(static_cast<char>(i * 7 + i / 251));
  const std::size_t piece_sizes[] = {0, 1, 63, 64, 65, 4095, 70'000};
  digestutil::Sha256HexStream stream;
  for (std::size_t at = 0, i = 0; at < whole.size(); ++i) {
    const std::size_t piece = std::min(whole.size() - at, piece_sizes[i % std::size(piece_sizes)]);
    stream.Update(std::span<const char>(whole.data() + at, piece));
    at += piece;
  }
  EXPECT_EQ(stream.Finish(), digestutil::Sha256Hex(whole));

  digestutil::Sha256HexStream nothing;
  EXPECT_EQ(nothing.Finish(), digestutil::Sha256Hex(""));
}

}  // namespace
