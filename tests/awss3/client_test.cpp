/*
 * Checks NewAWSS3Client alone, with no server running: accepted settings are judged by the object
 * URL they lead to, refused ones by the error text. Both tests walk a table of cases, and
 * SCOPED_TRACE names the row in a failure.
 */
#include "common/awss3/client.h"

#include <gtest/gtest.h>

namespace {

TEST(AWSS3ClientTest, ResolvesTheEndpointAndAddressesObjectsByPath) {
  struct Case {
    const char* name;
    std::string base_endpoint;
    std::string region;
    std::string key;
    std::string url;
  };
  // The expected URL is the base, the bucket and the key joined by single slashes, so one trailing
  // slash of the base is dropped. In the last row the key's slashes and ~_-. stay, the space
  // becomes %20, + becomes %2B, = becomes %3D, and each of the two UTF-8 bytes gets its own
  // escape.
  const Case cases[] = {
      {"empty endpoint: the region's own", "", "us-east-1", "a.bin", "https://s3.us-east-1.amazonaws.com/bkt/a.bin"},
      {"console mount", "http://127.0.0.1:8080/vantor/files", "us-east-1", "kiosk/windows/3.1/x.zip",
       "http://127.0.0.1:8080/vantor/files/bkt/kiosk/windows/3.1/x.zip"},
      {"trailing slash of the base URL stays doubled inside", "http://h:8080//vantor/files/", "us-east-1", "k",
       "http://h:8080//vantor/files/bkt/k"},
      {"key bytes encoded per segment", "http://h", "eu-west-1", "3.1 beta/a+b=c/\xC3\xA9~_-.zip",
       "http://h/bkt/3.1%20beta/a%2Bb%3Dc/%C3%A9~_-.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = awss3::NewAWSS3Client(c.base_endpoint, "id", "secret", c.region);
    // Ends the test here on a refusal, because the next line dereferences the client.
    ASSERT_TRUE(client) << client.error().message();
    EXPECT_EQ(client->ObjectUrl("bkt", c.key), c.url);
  }
}

TEST(AWSS3ClientTest, RefusesASettingItCannotUseWithoutShowingTheSecret) {
  struct Case {
    const char* name;
    std::string base_endpoint;
    std::string secret;
    std::string region;
  };
  const std::string secret = "Very/Secret+Value";
  // A password typed into the base URL, which the endpoint starts with.
  const std::string url_password = "Url-Pass-7731";
  // Each row spoils one of the three settings and keeps the other two usable.
  const Case cases[] = {
      {"no region", "http://h", secret, ""},
      {"region that would break the signing scope", "http://h", secret, "us-east-1:iam"},
      {"not a URL", "127.0.0.1 8080", secret, "us-east-1"},
      {"not http", "ftp://h/files", secret, "us-east-1"},
      {"credentials in the URL", "http://user:" + url_password + "@h/files", secret, "us-east-1"},
      {"credentials in a URL without a scheme", "user:" + url_password + "@h/vantor/files", secret, "us-east-1"},
      {"credentials in a URL of another scheme", "ftp://user:" + url_password + "@h/files", secret, "us-east-1"},
      {"credentials in a URL that does not parse", "http://user:" + url_password + "@h:port/files", secret,
       "us-east-1"},
      {"query in the URL", "http://h/files?x=1", secret, "us-east-1"},
      {"no secret", "http://h", "", "us-east-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = awss3::NewAWSS3Client(c.base_endpoint, "id", c.secret, c.region);
    ASSERT_FALSE(client);
    EXPECT_TRUE(client.error().message().starts_with("unable to load SDK config: ")) << client.error().message();
    // Looks for the test's own secret, not c.secret: an empty search string is found at position
    // 0, so the check would fail whatever the message says.
    EXPECT_EQ(client.error().message().find(secret), std::string::npos);
    EXPECT_EQ(client.error().message().find(url_password), std::string::npos) << client.error().message();
  }
}

}  // namespace
