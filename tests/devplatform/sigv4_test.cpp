// The stand-in's SigV4 arithmetic against the worked examples that AWS
// publishes for S3 header-based authorisation.

#include "sigv4.h"

#include <gtest/gtest.h>

namespace {

using namespace devconsole::sigv4;

// The expected signatures depend on this secret and on kDate, so changing either invalidates both.
constexpr const char* kSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
constexpr const char* kEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// Its first eight digits must equal the date in the scope below, 20130524.
constexpr const char* kDate = "20130524T000000Z";

TEST(SigV4, ReproducesPublishedSignatures) {
  struct Case {
    const char* name;
    Request request;
    const char* signature;
  };
  const Scope scope{"20130524", "us-east-1", "s3"};
  // Headers are listed in lower case and sorted by name, as the canonical form wants them. The
  // digest appears twice: as a signed header and as the payload hash that ends the canonical
  // request.
  const Case cases[] = {
      {"object with a range",
       {"GET", "/test.txt", "", {{"host", "examplebucket.s3.amazonaws.com"}, {"range", "bytes=0-9"},
                                  {"x-amz-content-sha256", kEmptySha256}, {"x-amz-date", kDate}},
        kEmptySha256},
       "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
      {"bucket listing with an unsorted query",
       {"GET", "/", CanonicalQuery("prefix=J&max-keys=2"), {{"host", "examplebucket.s3.amazonaws.com"},
                                            {"x-amz-content-sha256", kEmptySha256}, {"x-amz-date", kDate}},
        kEmptySha256},
       "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs the whole chain: canonical request, then the string to sign with date and scope, then
    // the signature made with a key derived from secret and scope. A slip in any stage changes the
    // final hex.
    EXPECT_EQ(Signature(kSecret, scope, StringToSign(kDate, scope, CanonicalRequest(c.request))), c.signature);
  }
}

TEST(SigV4, CanonicalQuerySortsAndEncodesLikeS3) {
  // A bare flag gains "=", parameters are sorted by name, and escapes come out with upper-case
  // hex: "a%2fb" becomes "a%2Fb". A raw "/" and "*" are encoded as well, to %2F and %2A.
  const struct {
    const char* raw;
    const char* canonical;
  } cases[] = {
      {"uploads", "uploads="},
      {"uploadId=abc&partNumber=2", "partNumber=2&uploadId=abc"},
      {"prefix=a%2fb&delimiter=/", "delimiter=%2F&prefix=a%2Fb"},
      {"key=a%20b*c", "key=a%20b%2Ac"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalQuery(c.raw), c.canonical) << c.raw;
}

TEST(SigV4, ParsesTheAuthorizationHeaderAndRejectsMalformedOnes) {
  // Mixes ", " and "," as separators and writes Host with a capital. Both must be accepted, and
  // the name must come out in lower case.
  const auto parsed = ParseAuthorization(
      "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20130524/us-east-1/s3/aws4_request, "
      "SignedHeaders=Host;x-amz-date,Signature=abc123");
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(parsed->access_key_id, "AKIDEXAMPLE");
  EXPECT_EQ(parsed->scope.Text(), "20130524/us-east-1/s3/aws4_request");
  EXPECT_EQ(parsed->signed_headers, (std::vector<std::string>{"host", "x-amz-date"}));
  EXPECT_EQ(parsed->signature, "abc123");

  // In turn: another scheme, a scope without its aws4_request ending, no SignedHeaders, and no
  // Signature.
  for (const char* malformed : {
           "AWS AKIDEXAMPLE:signature",
           "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20130524/us-east-1/s3, SignedHeaders=host, Signature=a",
           "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20130524/us-east-1/s3/aws4_request, Signature=a",
           "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20130524/us-east-1/s3/aws4_request, SignedHeaders=host",
       }) {
    EXPECT_FALSE(ParseAuthorization(malformed)) << malformed;
  }
}

}  // namespace
